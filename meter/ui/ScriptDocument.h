#pragma once
// The parsed script document, owned by the display module for its whole life. It is never
// changed after parsing, so references into it stay valid as long as it lives.
//
// It also remembers the member lookups made in it (see ScriptRef): every view built from the
// script looks up the same members again, most through chains of templates. The document
// belongs to the display thread, so the memo is not locked.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "meter/ui/JsonReader.h"
#include "meter/ui/JsonValue.h"
#include "meter/ui/ScriptRef.h"

namespace Ui {

class ScriptDocument {
public:
    // Parses the root value (a Json::ParseError leaves the constructor); text after it is not
    // looked at.
    explicit ScriptDocument(Json::Reader& reader);
    ScriptDocument(const ScriptDocument&) = delete;
    ScriptDocument& operator=(const ScriptDocument&) = delete;

    const Json::Value& root() const { return m_root; }
    // The root member "Templates" (absent when the root has none).
    const ScriptRef& templates() const { return m_templates; }

    // What a lookup of a member of an object found: the value (null when absent) and, when a
    // template gave it, the name of the first template on the way.
    struct Lookup {
        const Json::Value* value = nullptr;
        const std::wstring* viaTemplate = nullptr;
    };
    // A lookup made before, or null.
    const Lookup* rememberedLookup(const Json::Value* object, std::wstring_view name) const;
    void rememberLookup(const Json::Value* object, std::wstring_view name, Lookup found) const;

private:
    struct LookupKey {
        const Json::Value* object;
        std::wstring name;
    };
    struct LookupKeyView {
        const Json::Value* object;
        std::wstring_view name;
    };
    struct LookupHash {
        using is_transparent = void;
        std::size_t operator()(const LookupKeyView& key) const {
            return std::hash<std::wstring_view>()(key.name) ^
                   (std::hash<const void*>()(key.object) * 0x9E3779B97F4A7C15ull);
        }
        std::size_t operator()(const LookupKey& key) const { return (*this)(LookupKeyView{key.object, key.name}); }
    };
    struct LookupEqual {
        using is_transparent = void;
        static LookupKeyView view(const LookupKey& key) { return {key.object, key.name}; }
        static LookupKeyView view(const LookupKeyView& key) { return key; }
        template <class A, class B>
        bool operator()(const A& a, const B& b) const {
            return view(a).object == view(b).object && view(a).name == view(b).name;
        }
    };

    Json::Value m_root;
    ScriptRef m_templates;
    mutable std::unordered_map<LookupKey, Lookup, LookupHash, LookupEqual> m_lookups;
};

}  // namespace Ui
