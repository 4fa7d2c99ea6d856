/*
 * Feeds a standard input stream from a file through one fixed block. Reading drains the block,
 * then underflow fetches the next; a seek moves the file pointer and empties the block, so the
 * next read fetches from the new place. The file position is always the block's start plus what
 * was consumed of it.
 */
#include "tool/app/ImageFileStream.h"

#include "platform/files/FileApi.h"
#include "platform/kernel/Devices.h"
#include "platform/kernel/LastError.h"

ImageFileStream::Buffer::Buffer(const std::wstring& path)
    : m_file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                         nullptr)) {
    if (!m_file) {
        m_openError = GetLastError();
        return;
    }
    DWORD high = 0;
    const DWORD low = GetFileSize(m_file.get(), &high);
    m_length = (static_cast<std::uint64_t>(high) << 32) | low;
    setg(m_block.data(), m_block.data(), m_block.data());
}

ImageFileStream::Buffer::int_type ImageFileStream::Buffer::underflow() {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    if (!m_file) return traits_type::eof();
    // Steps past the block just used up: after a full first block the start goes from 0 to 65536.
    // An empty buffer adds 0, so the first read, a read after a seek and repeated reads at the end
    // keep the position right.
    m_blockStart += static_cast<std::uint64_t>(egptr() - eback());
    DWORD got = 0;
    if (!ReadFile(m_file.get(), m_block.data(), static_cast<DWORD>(m_block.size()), &got, nullptr) || got == 0) {
        setg(m_block.data(), m_block.data(), m_block.data());
        return traits_type::eof();
    }
    setg(m_block.data(), m_block.data(), m_block.data() + got);
    return traits_type::to_int_type(*gptr());
}

ImageFileStream::Buffer::pos_type ImageFileStream::Buffer::seekoff(off_type offset, std::ios_base::seekdir from,
                                                                   std::ios_base::openmode which) {
    // With a block starting at 65536 and 10 bytes consumed, this is 65546.
    const auto here = static_cast<off_type>(m_blockStart + static_cast<std::uint64_t>(gptr() - eback()));
    const off_type base = from == std::ios_base::beg ? 0 : from == std::ios_base::end ? static_cast<off_type>(m_length)
                                                                                        : here;
    return seekpos(pos_type(base + offset), which);
}

ImageFileStream::Buffer::pos_type ImageFileStream::Buffer::seekpos(pos_type position, std::ios_base::openmode which) {
    const off_type target = position;
    // A target equal to the length is accepted, so seeking to the end reports the file's size.
    if (!m_file || !(which & std::ios_base::in) || target < 0 || static_cast<std::uint64_t>(target) > m_length) {
        return pos_type(off_type(-1));
    }
    LONG high = static_cast<LONG>(static_cast<std::uint64_t>(target) >> 32);
    // The failure value is also a valid low half of a position, so only the last error, cleared
    // beforehand, tells them apart.
    SetLastError(ERROR_SUCCESS);
    const DWORD low = SetFilePointer(m_file.get(), static_cast<LONG>(target & 0xFFFFFFFF), &high, FILE_BEGIN);
    if (low == INVALID_SET_FILE_POINTER && GetLastError() != ERROR_SUCCESS) return pos_type(off_type(-1));
    // The next read starts a block there.
    m_blockStart = static_cast<std::uint64_t>(target);
    setg(m_block.data(), m_block.data(), m_block.data());
    return position;
}

// The base is built before the buffer member, so it starts with none. Attaching the buffer clears
// the stream's state, so the failure of an open must be set afterwards.
ImageFileStream::ImageFileStream(const std::wstring& path) : std::istream(nullptr), m_buffer(path) {
    rdbuf(&m_buffer);
    if (m_buffer.GetOpenError() != 0) setstate(std::ios_base::failbit);
}
