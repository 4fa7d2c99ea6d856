#include "platform/gdi/PixelMemory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace platform::gdi {

namespace {

std::size_t pageBytes() {
    static const std::size_t size = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    return size;
}

std::size_t roundUp(std::size_t bytes, std::size_t unit) { return (bytes + unit - 1) / unit * unit; }

// `bytes` (a multiple of the block size) aligned to the block size, as huge pages need, and marked
// for them; null when nothing can be mapped.
std::uint8_t* mapBlocks(std::size_t bytes) {
    const std::size_t align = PixelMemory::blockBytes;
    void* mapped = ::mmap(nullptr, bytes + align, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return nullptr;
    auto* start = static_cast<std::uint8_t*>(mapped);
    auto* aligned = reinterpret_cast<std::uint8_t*>(roundUp(reinterpret_cast<std::uintptr_t>(start), align));
    if (aligned > start) ::munmap(start, static_cast<std::size_t>(aligned - start));
    if (std::uint8_t* end = start + bytes + align; end > aligned + bytes) {
        ::munmap(aligned + bytes, static_cast<std::size_t>(end - (aligned + bytes)));
    }
    // Only a hint: without huge pages the block faults in page by page, as the heap would.
    ::madvise(aligned, bytes, MADV_HUGEPAGE);
    return aligned;
}

}  // namespace

PixelMemory& PixelMemory::instance() {
    static PixelMemory* const memory = new PixelMemory;
    return *memory;
}

PixelMemory::~PixelMemory() {
    for (const Block& block : m_blocks) ::munmap(block.base, block.size);
}

void* PixelMemory::take(std::size_t bytes) {
    bytes = roundUp(bytes, pageBytes());
    std::lock_guard guard(m_lock);
    if (const auto found = m_free.lower_bound(bytes); found != m_free.end()) {
        void* buffer = found->second;
        m_free.erase(found);
        return buffer;
    }
    return carve(bytes);
}

void* PixelMemory::carve(std::size_t bytes) {
    if (m_blocks.empty() || m_blocks.back().used + bytes > m_blocks.back().size) {
        // A buffer larger than a block gets blocks of its own.
        const std::size_t mapped = roundUp(bytes, blockBytes);
        std::uint8_t* base = mapBlocks(mapped);
        if (!base) return nullptr;
        // What is left of the last block stays for the free list to use.
        if (!m_blocks.empty()) {
            Block& last = m_blocks.back();
            if (last.used < last.size) {
                void* rest = last.base + last.used;
                m_sizes.emplace(rest, last.size - last.used);
                m_free.emplace(last.size - last.used, rest);
                last.used = last.size;
            }
        }
        m_blocks.push_back(Block{base, mapped, 0});
    }
    Block& block = m_blocks.back();
    void* buffer = block.base + block.used;
    block.used += bytes;
    m_sizes.emplace(buffer, bytes);
    return buffer;
}

void PixelMemory::giveBack(void* buffer) {
    std::lock_guard guard(m_lock);
    const auto found = m_sizes.find(buffer);
    if (found != m_sizes.end()) m_free.emplace(found->second, buffer);
}

std::size_t PixelMemory::blockCount() const {
    std::lock_guard guard(m_lock);
    return m_blocks.size();
}

}  // namespace platform::gdi
