#include "meter/ui/ScriptDocument.h"

namespace Ui {

ScriptDocument::ScriptDocument(Json::Reader& reader) {
    Json::parseValue(reader, m_root);
    m_templates = ScriptRef(*this)[L"Templates"];
}

}  // namespace Ui
