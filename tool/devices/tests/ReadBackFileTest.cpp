#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/files/FileSystem.h"
#include "platform/kernel/Utf8.h"
#include "testsupport/TempDir.h"
#include "tool/devices/ReadBackFile.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kib = 1024;

std::string hostFileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A read into a file an earlier read may have left.
struct Read {
    const char* name;
    // The earlier file's bytes; 0 for none.
    std::size_t earlier;
    std::size_t bytes;
    // What Dropped answers after Expect, and whether Keep puts the new bytes in place.
    std::optional<unsigned long long> dropped;
    bool kept;
};

// A read-back is written beside the earlier file of its name where the disk has room for both,
// and in its place where it has room only there; with room in neither the earlier file stays. Reads
// of several panels at once each count the room the others are still to take, so that they never
// share it.
TEST(ReadBackFile, DropsTheEarlierFileOnlyWhereTheDiskCannotHoldBoth) {
    const struct {
        const char* name;
        // The disk's free room beside the earlier files.
        std::size_t room;
        std::vector<Read> reads;
    } cases[] = {
        {"room beside it", 4 * kib, {{"dump0.bin", 4 * kib, 4 * kib, std::nullopt, true}}},
        {"room only in its place", 4 * kib - 1, {{"dump0.bin", 4 * kib, 4 * kib, 4 * kib, true}}},
        {"room in its place for a larger one", 2 * kib, {{"dump0.bin", 4 * kib, 6 * kib, 4 * kib, true}}},
        {"room in neither", 2 * kib - 1, {{"dump0.bin", 4 * kib, 6 * kib, std::nullopt, false}}},
        {"no earlier file", 2 * kib, {{"dump0.bin", 0, 4 * kib, std::nullopt, false}}},
        {"two at once, room beside for one", 5 * kib,
         {{"dump0.bin", 4 * kib, 4 * kib, std::nullopt, true}, {"dump1.bin", 4 * kib, 4 * kib, 4 * kib, true}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir;
        const std::wstring disk = platform::kernel::fromUtf8(dir.path().string());
        platform::files::MountScope mount(disk, dir.path());
        platform::files::setFreeSpace(disk, platform::files::DiskSpace{1 << 30, 1 << 30, 1 << 30});
        platform::files::WriteRoomScope room(disk, c.room);
        std::vector<std::unique_ptr<ReadBackFile>> files;
        for (const Read& read : c.reads) {
            if (read.earlier != 0) std::ofstream(dir.path() / read.name, std::ios::binary) << std::string(read.earlier, 'o');
            files.push_back(std::make_unique<ReadBackFile>(disk + L"/" + platform::kernel::fromUtf8(read.name)));
        }
        // Every read knows its size before any brings a byte.
        for (std::size_t i = 0; i < c.reads.size(); ++i) {
            SCOPED_TRACE(c.reads[i].name);
            files[i]->Expect(c.reads[i].bytes);
            EXPECT_EQ(files[i]->Dropped(), c.reads[i].dropped);
            EXPECT_EQ(fs::exists(dir.path() / c.reads[i].name), c.reads[i].earlier != 0 && !c.reads[i].dropped);
        }
        for (std::size_t i = 0; i < c.reads.size(); ++i) {
            SCOPED_TRACE(c.reads[i].name);
            const std::string bytes(c.reads[i].bytes, 'n');
            files[i]->Append({reinterpret_cast<const BYTE*>(bytes.data()), bytes.size()});
            EXPECT_EQ(files[i]->Keep(), c.reads[i].kept ? ERROR_SUCCESS : ERROR_DISK_FULL);
            const fs::path file = dir.path() / c.reads[i].name;
            const std::string earlier = c.reads[i].dropped ? "" : std::string(c.reads[i].earlier, 'o');
            EXPECT_EQ(fs::exists(file) ? hostFileText(file) : "", c.reads[i].kept ? bytes : earlier);
        }
        files.clear();
        platform::files::setFreeSpace(disk, std::nullopt);
    }
}

}  // namespace
