// Feeds arbitrary text to the command-list reader with each of the XML reader's settings and
// walks what it built: nothing may read outside the text or fail.

#include <cstddef>
#include <cstdint>

#include "tool/app/UCL.h"
#include "tool/xml/fuzz/XmlFuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto input = xmlfuzz::decode(data, size);
    if (!input) {
        return 0;
    }
    UCL ucl;
    ucl.Load(input->text.c_str(), &input->parse);
    for (const auto& list : ucl.GetLists()) {
        for (std::size_t i = 0; i < list.GetCommandCount(); ++i) {
            list.GetCommand(i)->ToString();
        }
    }
    if (auto cfg = ucl.GetCfg()) {
        cfg->GetStateMap();
    }
    xmlfuzz::writeBack(ucl, input->write);
    return 0;
}
