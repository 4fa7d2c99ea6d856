#pragma once
// Reads a log file line by line, for the log screens. A line is the bytes up to a line feed; a
// carriage return right before the line feed is not part of it; a last line without a line feed
// counts. The files lie on the removable disk and so are outside input: a line longer than
// maxLineBytes keeps its first maxLineBytes bytes and the rest is skipped, so a file without line
// ends cannot exhaust memory. Positions are 64-bit byte offsets. The file is opened shared, so
// the log writer and other readers are not locked out. Main thread.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/kernel/UniqueHandle.h"

class LogLineReader {
public:
    static constexpr std::size_t maxLineBytes = 4096;

    // A file that cannot be opened reads as empty (isOpen false).
    explicit LogLineReader(const std::wstring& path);

    bool isOpen() const { return static_cast<bool>(m_file); }
    // False at the end of the file or on a read error; `line` is then empty.
    bool readLine(std::string& line);
    // The same, but a last line that the end of the file cuts off before its line feed (what a
    // disk that filled up, or a program stopped mid-write, leaves) is not read: false, and the
    // position stays at its start.
    bool readWholeLine(std::string& line);
    // The same without a copy where the line lies whole in the buffer: `line` views the reader's
    // own memory and stays valid until the next read or seek. For walks over every row.
    bool readWholeLine(std::string_view& line);
    // The offset of the first byte not yet read.
    std::uint64_t position() const { return m_bufferStart + m_next; }
    void seek(std::uint64_t position);

private:
    // `ended`: the line ended with a line feed.
    bool readLine(std::string& line, bool& ended);
    // False at the end or on an error.
    bool fill();

    platform::UniqueHandle<> m_file;
    std::vector<char> m_buffer;
    // File offset of m_buffer[0]; bytes m_next to m_size of the buffer are unread.
    std::uint64_t m_bufferStart = 0;
    std::size_t m_next = 0;
    std::size_t m_size = 0;
    // A line that the buffer's end cuts, or an overlong one, read the copying way.
    std::string m_spill;
};
