#pragma once
// Memory for the pixels of large surfaces: the screen, the windows' backgrounds and frames,
// full-screen pictures. Each is about 300 KB, and the pages of a new one used to be faulted in one
// by one as it was first filled; where a page fault costs tens of microseconds (virtual machines)
// that is a millisecond a surface, and the display makes several before its first screen. Large
// buffers are therefore carved from 2 MB blocks that the kernel may back with one huge page each
// (one fault for the block), and a buffer given back serves the next request it can hold.
//
// The program's one instance is shared by every thread and keeps its blocks for the life of the
// process (surfaces of static objects may outlive any destructor).

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace platform::gdi {

class PixelMemory {
public:
    // Buffers from this size on come from the blocks; smaller ones from the C++ heap.
    static constexpr std::size_t largeBytes = 128 * 1024;
    static constexpr std::size_t blockBytes = 2 * 1024 * 1024;

    static PixelMemory& instance();
    PixelMemory() = default;
    // Unmaps the blocks: every buffer must have been given back.
    ~PixelMemory();
    PixelMemory(const PixelMemory&) = delete;
    PixelMemory& operator=(const PixelMemory&) = delete;

    // At least `bytes` (largeBytes or more), aligned to a page; null when no memory is left.
    void* take(std::size_t bytes);
    // A buffer from take, free for the next request it can hold.
    void giveBack(void* buffer);

    // Blocks mapped so far (for tests).
    std::size_t blockCount() const;

private:
    void* carve(std::size_t bytes);

    struct Block {
        std::uint8_t* base;
        std::size_t size;
        std::size_t used;
    };

    mutable std::mutex m_lock;
    std::vector<Block> m_blocks;
    std::multimap<std::size_t, void*> m_free;  // by size: the smallest that holds a request serves it
    std::map<void*, std::size_t> m_sizes;       // every buffer carved, with its size
};

// The allocator of surface pixels: large buffers from PixelMemory, the rest from the heap.
template <class T>
struct PixelAllocator {
    using value_type = T;

    PixelAllocator() = default;
    template <class U>
    PixelAllocator(const PixelAllocator<U>&) {}

    T* allocate(std::size_t count) {
        const std::size_t bytes = count * sizeof(T);
        if (bytes < PixelMemory::largeBytes) return std::allocator<T>().allocate(count);
        if (void* buffer = PixelMemory::instance().take(bytes)) return static_cast<T*>(buffer);
        throw std::bad_alloc();
    }
    void deallocate(T* pointer, std::size_t count) {
        if (count * sizeof(T) < PixelMemory::largeBytes) {
            std::allocator<T>().deallocate(pointer, count);
        } else {
            PixelMemory::instance().giveBack(pointer);
        }
    }

    template <class U>
    bool operator==(const PixelAllocator<U>&) const {
        return true;
    }
};

}  // namespace platform::gdi
