/*
 * Parses the script and keeps the memo of member lookups that ScriptRef reads and fills.
 */
#include "meter/ui/ScriptDocument.h"

namespace Ui {

ScriptDocument::ScriptDocument(Json::Reader& reader) {
    Json::parseValue(reader, m_root);
    // This lookup reads the parsed root and writes to the memo, so it must follow parseValue.
    m_templates = ScriptRef(*this)[L"Templates"];
}

const ScriptDocument::Lookup* ScriptDocument::rememberedLookup(const Json::Value* object,
                                                               std::wstring_view name) const {
    const auto found = m_lookups.find(LookupKeyView{object, name});
    return found == m_lookups.end() ? nullptr : &found->second;
}

void ScriptDocument::rememberLookup(const Json::Value* object, std::wstring_view name, Lookup found) const {
    m_lookups.emplace(LookupKey{object, std::wstring(name)}, found);
}

}  // namespace Ui
