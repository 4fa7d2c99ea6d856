// Feeds arbitrary text to the command-list reader with each of the XML reader's settings and
// walks what it built: nothing may read outside the text or fail.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/desktop/AnsiText.h"
#include "tool/app/UCL.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    // The first byte picks the settings; the rest is the text, read as command lists are read.
    const std::uint8_t mode = data[0];
    std::wstring text = platform::desktop::ansiToWide(
        std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));

    XmlParseInfo info;
    info.forceParse = mode & 1;
    info.trimValue = mode & 2;
    info.escape = (mode & 4) ? L'\0' : L'\\';
    info.decodeReferences = !(mode & 8);

    UCL ucl;
    ucl.Load(text.c_str(), &info);
    for (const auto& list : ucl.GetLists()) {
        for (std::size_t i = 0; i < list.GetCommandCount(); ++i) {
            list.GetCommand(i)->ToString();
        }
    }
    if (auto cfg = ucl.GetCfg()) {
        cfg->GetStateMap();
    }
    XmlWriteOptions options;
    options.newLines = mode & 16;
    ucl.ToXml(options);
    ucl.InnerText(options);
    _tagXMLNode copy;
    copy.CopyTree(ucl);
    return 0;
}
