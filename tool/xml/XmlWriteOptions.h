#pragma once
// Settings of writing a tree as text; the indent depth changes while writing.

#include "tool/xml/XmlEntityTable.h"

struct XmlWriteOptions {
    bool newLines = true;
    bool encodeReferences = true;
    wchar_t quote = L'"';
    const XmlEntityTable* entities = &XmlEntityTable::Default();
    int indentDepth = 0;
};
