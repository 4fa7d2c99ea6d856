#pragma once
// A font file's bytes, mapped read-only for as long as its face lives. FreeType reads only the
// tables it needs of a file (a few pages of several hundred kilobytes); mapping lets it touch just
// those, where reading the file whole would fill fresh memory with all of it.

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform::gdi {

class FontFile {
public:
    // Empty when the file cannot be opened or mapped, or holds nothing.
    explicit FontFile(const std::string& path);
    FontFile(FontFile&& other) noexcept;
    FontFile& operator=(FontFile&& other) noexcept;
    ~FontFile();
    FontFile(const FontFile&) = delete;
    FontFile& operator=(const FontFile&) = delete;

    const std::uint8_t* data() const { return m_data; }
    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }

private:
    void unmap();

    const std::uint8_t* m_data = nullptr;
    std::size_t m_size = 0;
};

}  // namespace platform::gdi
