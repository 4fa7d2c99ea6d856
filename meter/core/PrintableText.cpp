/*
 * Cuts a text before its first byte outside printable ASCII, CR and LF and appends "[bin]"; a text
 * starting with such a byte becomes empty.
 */
#include "meter/core/PrintableText.h"

#include <algorithm>

std::string printableText(const std::string& text) {
    auto bad = std::find_if(text.begin(), text.end(), [](char c) {
        auto byte = static_cast<unsigned char>(c);
        return !(byte >= 32 && byte <= 126) && byte != '\r' && byte != '\n';
    });
    if (bad == text.end()) {
        return text;
    }
    if (bad == text.begin()) {
        return {};
    }
    return std::string(text.begin(), bad) + "[bin]";
}
