/*
 * Gathers bytes in a fixed buffer, where a count of 0 means waiting for a line start.
 */
#include "meter/hostlink/UartLineBuffer.h"

namespace {
constexpr char lineStart = '$';
constexpr char lineEnd = '\r';
}  // namespace

std::unique_ptr<std::string> UartLineBuffer::add(char byte) {
    if (m_count == 0 && byte != lineStart) {
        return nullptr;
    }
    m_buffer[m_count++] = byte;
    if (byte == lineEnd) {
        auto line = std::make_unique<std::string>(m_buffer, m_count);
        m_count = 0;
        return line;
    }
    // Tested after the CR, so a line of exactly 1024 bytes still comes out.
    if (m_count == capacity) {
        m_count = 0;
    }
    return nullptr;
}
