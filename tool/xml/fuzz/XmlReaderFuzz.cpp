// Feeds arbitrary text to the XML reader with each of its settings, as element and as document,
// and writes what it read back out: nothing may read outside the text or fail.

#include <cstddef>
#include <cstdint>

#include "tool/xml/XmlDocument.h"
#include "tool/xml/fuzz/XmlFuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto input = xmlfuzz::decode(data, size);
    if (!input) {
        return 0;
    }
    // An error then counts its line in the text, as a command list's does.
    input->parse.source = input->text.c_str();
    _tagXMLNode element;
    element.Load(input->text.c_str(), &input->parse);
    xmlfuzz::writeBack(element, input->write);

    XmlDocument document;
    document.Load(input->text.c_str(), &input->parse);
    document.ToXml(input->write);
    return 0;
}
