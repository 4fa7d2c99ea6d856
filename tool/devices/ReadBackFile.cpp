#include "tool/devices/ReadBackFile.h"

#include <algorithm>
#include <mutex>

#include "platform/files/FileApi.h"
#include "platform/files/FileSystem.h"
#include "tool/devices/ReadBackRoom.h"

namespace {

// What the reads under way in this process are still to write. A read that asks whether it fits
// beside its earlier file counts this as taken, as it will be: reads of several panels that each
// saw room for themselves would otherwise share it, and all fail.
struct ReadsUnderWay {
    std::mutex mutex;
    unsigned long long promised = 0;
};

ReadsUnderWay& readsUnderWay() {
    static ReadsUnderWay reads;
    return reads;
}

}  // namespace

ReadBackFile::ReadBackFile(const std::wstring& fileName) : m_fileName(fileName) {
    if (const auto host = platform::files::hostPath(fileName)) m_file.emplace(*host);
}

ReadBackFile::~ReadBackFile() { ReleaseRoom(m_promised); }

std::optional<unsigned long long> ReadBackFile::FreeRoom(unsigned long long promised) const {
    const std::size_t separator = m_fileName.find_last_of(L"\\/");
    const std::wstring folder = separator == std::wstring::npos ? std::wstring(L".")
                                : m_fileName.substr(0, std::max<std::size_t>(separator, 1));
    ULARGE_INTEGER available{};
    if (!GetDiskFreeSpaceExW(folder.c_str(), &available, nullptr, nullptr)) return std::nullopt;
    return available.QuadPart > promised ? available.QuadPart - promised : 0;
}

void ReadBackFile::Expect(unsigned long long bytes) {
    if (m_expected || !m_file || !m_file->ok()) return;
    m_expected = true;
    ReadsUnderWay& reads = readsUnderWay();
    std::lock_guard lock(reads.mutex);
    const ReadBackRoom room = ReadBackRoom::Of(m_fileName, bytes);
    const std::optional<unsigned long long> free = FreeRoom(reads.promised);
    // Dropped only where that makes the room: else the read fails as it would beside it, and the
    // earlier file stays.
    if (room.earlier != 0 && free && *free < room.bytes && *free >= room.Added()) {
        if (const auto dropped = m_file->dropTarget()) m_dropped = *dropped;
    }
    reads.promised += bytes;
    m_promised = bytes;
}

void ReadBackFile::ReleaseRoom(unsigned long long bytes) {
    if (bytes == 0) return;
    ReadsUnderWay& reads = readsUnderWay();
    std::lock_guard lock(reads.mutex);
    reads.promised -= bytes;
    m_promised -= bytes;
}

void ReadBackFile::Append(std::span<const BYTE> bytes) {
    if (m_file) m_file->write(bytes.data(), bytes.size());
    // Released once written: until then the disk's free room does not show them taken.
    ReleaseRoom(std::min<unsigned long long>(bytes.size(), m_promised));
}

DWORD ReadBackFile::Error() const {
    if (!m_file) return ERROR_PATH_NOT_FOUND;
    return m_file->failure() ? platform::files::systemErrorOf(m_file->failure()->number) : ERROR_SUCCESS;
}

DWORD ReadBackFile::Keep() {
    const bool kept = m_file && m_file->commit();
    ReleaseRoom(m_promised);
    if (kept) return ERROR_SUCCESS;
    const DWORD error = Error();
    return error != ERROR_SUCCESS ? error : ERROR_GEN_FAILURE;
}
