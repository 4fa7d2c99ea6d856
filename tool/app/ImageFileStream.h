#pragma once
// An image file read as a stream, one block at a time through the system's file calls: the flash
// programming reads an image in blocks of its own, and sixteen chips programmed at once would
// otherwise hold sixteen whole images (and their copies) for the length of the programming.
// Seekable, as the programming asks for the image's length first. Used on one worker thread.

#include <istream>
#include <streambuf>
#include <string>
#include <vector>

#include "platform/kernel/UniqueHandle.h"
#include "platform/kernel/WinTypes.h"

class ImageFileStream : public std::istream {
public:
    explicit ImageFileStream(const std::wstring& path);

    // 0 when the file opened, else the system's error of the open.
    DWORD GetOpenError() const { return m_buffer.GetOpenError(); }
    // The file's length in bytes (0 when it did not open).
    std::uint64_t GetLength() const { return m_buffer.GetLength(); }

private:
    class Buffer final : public std::streambuf {
    public:
        explicit Buffer(const std::wstring& path);
        DWORD GetOpenError() const { return m_openError; }
        std::uint64_t GetLength() const { return m_length; }

    protected:
        int_type underflow() override;
        pos_type seekoff(off_type offset, std::ios_base::seekdir from, std::ios_base::openmode which) override;
        pos_type seekpos(pos_type position, std::ios_base::openmode which) override;

    private:
        static constexpr std::size_t blockSize = 64 * 1024;

        platform::UniqueHandle<> m_file;
        DWORD m_openError = 0;
        std::uint64_t m_length = 0;
        // The file position of the block in the buffer's first byte.
        std::uint64_t m_blockStart = 0;
        std::vector<char> m_block = std::vector<char>(blockSize);
    };

    Buffer m_buffer;
};
