#pragma once
// What the fuzzers of the tool's XML readers share: how an input becomes the reader's settings,
// the writer's options and the text, and the walk that writes a tree back out.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tool/xml/XmlEncoding.h"
#include "tool/xml/XmlNode.h"
#include "tool/xml/XmlParseInfo.h"
#include "tool/xml/XmlWriteOptions.h"

namespace xmlfuzz {

struct Input {
    XmlParseInfo parse;
    XmlWriteOptions write;
    std::wstring text;
};

// The first byte picks the settings; the rest is the text, read as the tool reads its files.
// Nothing for an empty input.
inline std::optional<Input> decode(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return std::nullopt;
    }
    const std::uint8_t mode = data[0];
    Input input;
    input.parse.forceParse = mode & 1;
    input.parse.trimValue = mode & 2;
    input.parse.escape = (mode & 4) ? L'\0' : L'\\';
    input.parse.decodeReferences = !(mode & 8);
    input.write.newLines = mode & 16;
    std::wstring problem;
    input.text = decodeXmlBytes(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1), problem)
                     .value_or(std::wstring());
    return input;
}

// Writes the tree out as markup and as text, and copies it.
inline void writeBack(const _tagXMLNode& node, XmlWriteOptions& options) {
    node.ToXml(options);
    node.InnerText(options);
    _tagXMLNode copy;
    copy.CopyTree(node);
}

}  // namespace xmlfuzz
