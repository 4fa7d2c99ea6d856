#pragma once
// The parsed script document, owned by the display module for its whole life. It is never
// changed after parsing, so references into it stay valid as long as it lives.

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

private:
    Json::Value m_root;
    ScriptRef m_templates;
};

}  // namespace Ui
