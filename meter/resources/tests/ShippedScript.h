#pragma once
// The shipped script document (gui.json) as the program's own reader reads it, for tests that
// look at what it shows. The test target defines VELTRIX_GUI_JSON, the document's path.

#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>

#include "meter/ui/JsonReader.h"

namespace shippedscript {

inline Json::Value document() {
    std::ifstream file(VELTRIX_GUI_JSON, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)),
                            std::istreambuf_iterator<char>());
    Json::Reader reader(bytes);
    Json::Value document;
    Json::parseValue(reader, document);
    return document;
}

inline std::string narrow(const std::wstring& text) {
    return std::string(text.begin(), text.end());
}

// Calls `visit` with every object of `value`, depth first, and the path of member names to it.
inline void forEachObject(
    const Json::Value& value, const std::string& path,
    const std::function<void(const Json::Object&, const std::string&)>& visit) {
    if (const auto* object = boost::get<Json::Object>(&value)) {
        visit(*object, path);
        for (const auto& [name, member] : *object) {
            forEachObject(member, path + "/" + narrow(name), visit);
        }
    } else if (const auto* array = boost::get<Json::Array>(&value)) {
        for (std::size_t i = 0; i < array->size(); ++i) {
            forEachObject((*array)[i], path + "/" + std::to_string(i), visit);
        }
    }
}

// The string id of a text given as {"'String": id}, or 0.
inline unsigned stringId(const Json::Object& text) {
    const auto member = text.find(L"'String");
    const double* id = member != text.end() ? boost::get<double>(&member->second) : nullptr;
    return id ? static_cast<unsigned>(*id) : 0;
}
inline unsigned stringId(const Json::Value& text) {
    const auto* object = boost::get<Json::Object>(&text);
    return object ? stringId(*object) : 0;
}

// The string ids of the soft keys' captions (the commands of the views' soft-key bars).
inline std::set<unsigned> softKeyCaptionIds() {
    std::set<unsigned> ids;
    forEachObject(document(), "", [&](const Json::Object& object, const std::string& path) {
        const auto caption = object.find(L"Caption");
        if (caption != object.end() && path.find("/MenuPanelLayout/") != std::string::npos) {
            if (unsigned id = stringId(caption->second))
                ids.insert(id);
        }
    });
    return ids;
}

}  // namespace shippedscript
