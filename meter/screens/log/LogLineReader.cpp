/*
 * Serves lines out of a 64 KB window on the file, refilled by fill and moved by seek. Between
 * calls the system's file pointer stands at m_bufferStart + m_size, the end of the window, so the
 * next read continues without a gap. Both readWholeLine forms build on the copying readLine, the
 * view form only when the line is not whole in the buffer.
 */
#include "meter/screens/log/LogLineReader.h"

#include <algorithm>
#include <cstring>

#include "platform/files/FileApi.h"

namespace {

constexpr std::size_t bufferBytes = 64 * 1024;

}  // namespace

LogLineReader::LogLineReader(const std::wstring& path)
    : m_file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)),
      m_buffer(bufferBytes) {}

bool LogLineReader::readLine(std::string& line) {
    bool ended = false;
    return readLine(line, ended);
}

bool LogLineReader::readWholeLine(std::string& line) {
    const std::uint64_t start = position();
    bool ended = false;
    if (readLine(line, ended) && ended) {
        return true;
    }
    // Going back to the start lets a later call read the line whole once its line feed has been
    // written.
    line.clear();
    seek(start);
    return false;
}

bool LogLineReader::readWholeLine(std::string_view& line) {
    const char* begin = m_buffer.data() + m_next;
    const std::size_t available = m_size - m_next;
    const char* feed = static_cast<const char*>(std::memchr(begin, '\n', available));
    // No feed may just mean that the line runs on past the buffer, so the copying way decides
    // whether it is whole.
    if (feed == nullptr || static_cast<std::size_t>(feed - begin) > maxLineBytes) {
        const bool read = readWholeLine(m_spill);
        line = m_spill;
        return read;
    }
    m_next += static_cast<std::size_t>(feed - begin) + 1;
    line = std::string_view(begin, static_cast<std::size_t>(feed - begin));
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    return true;
}

bool LogLineReader::readLine(std::string& line, bool& ended) {
    line.clear();
    ended = false;
    bool any = false;
    bool truncated = false;
    for (;;) {
        if (m_next == m_size && !fill()) {
            break;
        }
        any = true;
        const char* begin = m_buffer.data() + m_next;
        const char* end = m_buffer.data() + m_size;
        const char* feed = static_cast<const char*>(std::memchr(begin, '\n', end - begin));
        const char* stop = feed != nullptr ? feed : end;
        // The limit spans refills: with 4000 bytes held and 1000 more coming, 96 are taken and the
        // rest is skipped, though m_next still moves past it.
        std::size_t room = maxLineBytes - std::min(line.size(), maxLineBytes);
        std::size_t take = std::min<std::size_t>(stop - begin, room);
        truncated = truncated || take < static_cast<std::size_t>(stop - begin);
        line.append(begin, take);
        m_next = stop - m_buffer.data();
        if (feed != nullptr) {
            ++m_next;
            ended = true;
            break;
        }
    }
    // In a truncated line the last byte kept is from the middle, so a carriage return there is
    // data.
    if (!truncated && !line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return any;
}

void LogLineReader::seek(std::uint64_t position) {
    // The end of the window counts as inside: nothing is unread there, and the next fill continues
    // from that offset.
    if (position >= m_bufferStart && position <= m_bufferStart + m_size) {
        m_next = static_cast<std::size_t>(position - m_bufferStart);
        return;
    }
    m_bufferStart = position;
    m_next = 0;
    m_size = 0;
    if (!isOpen()) {
        return;
    }
    // The offset goes in as two halves: 0x100000005 gives high 1 and low 5.
    LONG high = static_cast<LONG>(position >> 32);
    SetFilePointer(m_file.get(), static_cast<LONG>(position & 0xFFFFFFFFu), &high, FILE_BEGIN);
}

bool LogLineReader::fill() {
    if (!isOpen()) {
        return false;
    }
    m_bufferStart += m_size;
    m_next = 0;
    m_size = 0;
    DWORD read = 0;
    if (!ReadFile(m_file.get(), m_buffer.data(), static_cast<DWORD>(m_buffer.size()), &read,
                  nullptr)) {
        return false;
    }
    m_size = read;
    return read > 0;
}
