/*
 * Checks the list of problems reported for a run's event log, its read-back files and the free
 * space in its folder. A table of cases drives one loop: each row spoils the folder or its disk
 * space, starts a logger if it wants one, compares the messages, and then has the damage undone.
 * Every row relies on that undoing, because all of them share one temporary folder.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/files/FileSystem.h"
#include "platform/kernel/Utf8.h"
#include "testsupport/CurrentDirectory.h"
#include "testsupport/TempDir.h"
#include "tool/app/CEventLogger.h"
#include "tool/app/WriteCheck.h"

namespace {

namespace fs = std::filesystem;
using platform::kernel::fromUtf8;

// Each case in a run folder of its own, the current directory, as the tool has it.
class WriteCheck : public testing::Test {
protected:
    // Runs before the members are destroyed, so the folder is writable again when it is to be
    // deleted, even if a failed assertion left the loop while it was read-only.
    ~WriteCheck() override { fs::permissions(m_dir.path(), fs::perms::owner_all, fs::perm_options::add); }

    std::wstring run() const { return fromUtf8(m_dir.path().string()); }

    testsupport::TempDir m_dir;
    // Must stay below the folder it is built from: members are destroyed in reverse, so the
    // current directory's scope ends while the folder still exists.
    testsupport::CurrentDirectoryScope m_runFolder{m_dir.path()};
};

// What a run would write and cannot is named, the log first, then each read-back, then the room
// (1 MiB, or what the read-backs need); what is not written is not asked about.
TEST_F(WriteCheck, NamesWhatARunCouldNotWrite) {
    // The space rows sit right at the limits. With a log, one byte under 1 MiB is too little. Two
    // read-backs of 3 MiB need 6291456 bytes: 6291455 free is reported, exactly 6291456 is not.
    // Paths go in with a backslash before the file name and are expected back with a slash.
    const struct {
        const char* name;
        bool logging;
        std::vector<ostrel::ReadBack> readBacks;
        std::function<void()> spoil;
        std::vector<std::wstring> problems;
    } cases[] = {
        {"nothing written", false, {}, [] {}, {}},
        {"a folder that takes files", true, {{run() + L"\\dump0.bin", 1 << 20}}, [] {}, {}},
        {"a folder that takes none", true, {{run() + L"\\dump0.bin", 0}, {run() + L"\\dump1.bin", 0}},
         [&] { fs::permissions(m_dir.path(), fs::perms(0555), fs::perm_options::replace); },
         {L"the event log " + run() + L"/ostrel.log cannot be written: Access is denied.",
          L"the read-back " + run() + L"/dump0.bin cannot be written: Access is denied.",
          L"the read-back " + run() + L"/dump1.bin cannot be written: Access is denied."}},
        {"a read-back in a folder that is not there", false, {{run() + L"\\none\\dump0.bin", 0}}, [] {},
         {L"the read-back " + run() + L"/none/dump0.bin cannot be written: The system cannot find the path "
                                      L"specified."}},
        {"a full disk", true, {},
         [&] { platform::files::setFreeSpace(run(), platform::files::DiskSpace{(1 << 20) - 1, 1 << 30, 0}); },
         {L"the run folder " + run() + L" has less than 1 MiB free: There is not enough space on the disk."}},
        {"room for the log but not for the read-backs", false,
         {{run() + L"\\dump0.bin", 3 << 20}, {run() + L"\\dump1.bin", 3 << 20}},
         [&] { platform::files::setFreeSpace(run(), platform::files::DiskSpace{(6 << 20) - 1, 1 << 30, 0}); },
         {L"the run folder " + run() + L" has 6291455 bytes free, less than the 6291456 bytes the read-backs of "
                                       L"the bound panels need: There is not enough space on the disk."}},
        {"room for the read-backs", false, {{run() + L"\\dump0.bin", 3 << 20}, {run() + L"\\dump1.bin", 3 << 20}},
         [&] { platform::files::setFreeSpace(run(), platform::files::DiskSpace{6 << 20, 1 << 30, 0}); }, {}},
        {"a full disk nothing is written to", false, {},
         [&] { platform::files::setFreeSpace(run(), platform::files::DiskSpace{0, 1 << 30, 0}); }, {}},
    };
    platform::files::MountScope disk(run(), m_dir.path());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.spoil();
        // Stays null in rows without logging, which is how the check is told that no log will be
        // written.
        std::unique_ptr<CEventLogger> logger;
        if (c.logging) {
            logger = std::make_unique<CEventLogger>();
            // The logger starts after the spoiling, so its thread has to start even in a folder
            // that takes no files.
            ASSERT_TRUE(logger->CreateThread());
        }
        EXPECT_EQ(ostrel::writeProblems(logger.get(), c.readBacks), c.problems);
        // Ended before the clean-up, as a logger still running could hold the log open or write it
        // again.
        logger.reset();
        platform::files::setFreeSpace(run(), std::nullopt);
        // Write permission has to return before the removal below, since deleting a file needs it
        // on the folder. Removing a log that was never made is no error.
        fs::permissions(m_dir.path(), fs::perms::owner_all, fs::perm_options::add);
        // Asking leaves nothing behind but the log.
        fs::remove(m_dir.path() / "ostrel.log");
        EXPECT_TRUE(fs::is_empty(m_dir.path()));
    }
}

}  // namespace
