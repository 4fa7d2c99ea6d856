// Feeds arbitrary text to the XML reader with each of its settings, as element and as document,
// and writes what it read back out: nothing may read outside the text or fail.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/desktop/AnsiText.h"
#include "tool/xml/XmlDocument.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    // The first byte picks the settings; the rest is the text, read as the tool reads its files.
    const std::uint8_t mode = data[0];
    std::wstring text = platform::desktop::ansiToWide(
        std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));

    XmlParseInfo info;
    info.forceParse = mode & 1;
    info.trimValue = mode & 2;
    info.escape = (mode & 4) ? L'\0' : L'\\';
    info.decodeReferences = !(mode & 8);
    XmlWriteOptions options;
    options.newLines = mode & 16;

    _tagXMLNode element;
    element.Load(text.c_str(), &info);
    element.ToXml(options);
    element.InnerText(options);
    _tagXMLNode copy;
    copy.CopyTree(element);

    XmlDocument document;
    document.Load(text.c_str(), &info);
    document.ToXml(options);
    return 0;
}
