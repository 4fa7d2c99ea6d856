/*
 * Runs the event logger against real files and checks the exact bytes it leaves. A test starts the
 * logger's thread, posts texts to it, ends it with Stop or by destroying the logger, and only then
 * reads the log, because the file cannot be opened by others while the thread runs. Other cases
 * cover a long path, a log that cannot be opened, writes that fail and texts posted outside the
 * thread's life. The last test checks the text helpers alone, without a thread or a file.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/desktop/Bstr.h"
#include "platform/files/FileApi.h"
#include "platform/files/FileSystem.h"
#include "platform/kernel/Clock.h"
#include "platform/kernel/Kernel.h"
#include "platform/kernel/Utf8.h"
#include "platform/user/Messages.h"
#include "testsupport/TempDir.h"
#include "tool/app/CEventLogger.h"
#include "tool/app/EventLogTexts.h"

namespace {

namespace fs = std::filesystem;

// Runs each test in a current directory of its own, as the tool finds its log there.
class EventLog : public testing::Test {
protected:
    // The old directory is saved before the body changes to the new one. The destructor's body
    // changes back before the members are destroyed, so the temporary folder is no longer current
    // when m_dir goes.
    EventLog() : m_previous(fs::current_path()) { fs::current_path(m_dir.path()); }
    ~EventLog() override { fs::current_path(m_previous); }

    // Binary mode keeps each CR and LF as stored, which the line-end checks depend on. A log that
    // does not exist reads as an empty string.
    std::string logText() const {
        std::ifstream in(m_dir.path() / "ostrel.log", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    testsupport::TempDir m_dir;
    fs::path m_previous;
};

TEST_F(EventLog, ARunWritesItsEntriesInOrder) {
    platform::kernel::ManualClockScope clock;  // 2013-03-05 00:00:00, a Tuesday
    // 14 × 3600 + 30 × 60 + 5 = 52205 seconds, given in milliseconds, moves the clock from
    // midnight to 14:30:05.
    clock.advance((14 * 3600 + 30 * 60 + 5) * 1000);
    SYSTEMTIME now{};
    GetLocalTime(&now);

    CEventLogger logger;
    ASSERT_TRUE(logger.CreateThread());
    ASSERT_TRUE(logger.IsRunning());
    EXPECT_EQ(logger.GetPath(), platform::kernel::fromUtf8(m_dir.path().string()) + L"\\ostrel.log");
    EXPECT_TRUE(logger.Post(ostrel::timeStampEntry(now)));
    // The number is the sum of the two counts plus one: 0 and 0 give "1 - " here, 1 and 1 give "3
    // - " below.
    EXPECT_TRUE(logger.Post(ostrel::numberedEntry(0, 0, L"Port A: Loading updater\r\n")));
    EXPECT_TRUE(logger.Post(L"two\nline feeds\n"));
    // A line that ends CR LF already ends once; a CR alone is text.
    EXPECT_TRUE(logger.Post(L"a\rb\r\n"));
    // This text has no line end of its own; the CR LF that opens the next time stamp ends its line
    // in the log.
    EXPECT_TRUE(logger.Post(ostrel::numberedEntry(1, 1, L"Port B: Done, 12 \u00B5s \u4E00")));
    EXPECT_TRUE(logger.Post(ostrel::timeStampEntry(now)));
    EXPECT_TRUE(logger.Post(ostrel::summaryEntry(1, 1)));
    // Stop has to come before the log is read: the texts posted so far are in the file once it
    // returns.
    logger.Stop();
    EXPECT_FALSE(logger.IsRunning());

    EXPECT_EQ(logText(),
              "\r\nTuesday, March 05, 2013 14:30:05\r\n"
              "1 - Port A: Loading updater\r\n"
              "two\r\nline feeds\r\n"
              "a\rb\r\n"
              "3 - Port B: Done, 12 \xC2\xB5s \xE4\xB8\x80"  // UTF-8: every character is kept
              "\r\nTuesday, March 05, 2013 14:30:05\r\n"
              "**Successful Operations:\t1\r\n**Failed Operations:\t1\r\n");
}

// A run folder deeper than the 260 characters of the old platform still holds the log.
TEST_F(EventLog, AFolderWithALongPathHoldsTheLog) {
    // Each 40-character name is short enough for a file system, so only the length of the whole
    // path is put to the test.
    fs::path folder = m_dir.path();
    while (folder.string().size() < 320) folder /= std::string(40, 'f');
    fs::create_directories(folder);
    fs::current_path(folder);
    CEventLogger logger;
    ASSERT_TRUE(logger.CreateThread());
    EXPECT_EQ(logger.GetPath(), platform::kernel::fromUtf8(folder.string()) + L"\\ostrel.log");
    EXPECT_TRUE(logger.OpenProblem().empty()) << platform::kernel::toUtf8(logger.OpenProblem());
    logger.Post(L"deep\n");
    logger.Stop();
    std::ifstream in(folder / "ostrel.log", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "deep\r\n");
}

TEST_F(EventLog, EntriesAreAppendedToAnExistingLog) {
    // The temporary stream closes at the end of this statement, so the logger finds a complete
    // file that nobody else holds.
    std::ofstream(m_dir.path() / "ostrel.log", std::ios::binary) << "earlier run\r\n";
    {
        CEventLogger logger;
        logger.CreateThread();
        // No Stop here: leaving the scope must itself write the waiting text and release the file,
        // or the second logger could not append after it.
        logger.Post(L"next run\n");
    }
    {
        CEventLogger again;
        again.CreateThread();
        again.Post(L"third run\n");
    }
    EXPECT_EQ(logText(), "earlier run\r\nnext run\r\nthird run\r\n");
}

TEST_F(EventLog, TheFileIsHeldWhileTheThreadRuns) {
    CEventLogger logger;
    logger.CreateThread();
    logger.Post(L"entry\n");
    // This open accepts other readers and writers, so the refusal comes from how the logger holds
    // the file.
    platform::UniqueHandle<> other(CreateFileW(logger.GetPath().c_str(), GENERIC_READ,
                                               FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                               OPEN_EXISTING, 0, nullptr));
    EXPECT_FALSE(other);
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    logger.Stop();
    // Without FILE_SHARE_WRITE the open succeeds only when no handle for writing is left, so it
    // also shows that Stop closed the log.
    other.reset(CreateFileW(logger.GetPath().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, 0, nullptr));
    EXPECT_TRUE(other);
}

TEST_F(EventLog, WithoutItsFileTheThreadStillTakesTexts) {
    fs::create_directory(m_dir.path() / "ostrel.log");  // cannot be opened as a file
    CEventLogger logger;
    ASSERT_TRUE(logger.CreateThread());
    ASSERT_TRUE(logger.IsRunning());
    // Known at once, for whoever would start what nothing could record.
    EXPECT_EQ(logger.OpenProblem(), L"Access is denied.");
    EXPECT_TRUE(logger.Post(L"lost\n"));
    logger.Stop();
    // The logger neither removed nor replaced what stood in the log's place.
    EXPECT_TRUE(fs::is_directory(m_dir.path() / "ostrel.log"));
}

// A failed write loses only its entry, and the first one is told, once.
TEST_F(EventLog, AFailedWriteLosesOnlyItsEntryAndIsToldOnce) {
    std::ofstream(m_dir.path() / "ostrel.log", std::ios::binary) << "first\r\n";
    const std::wstring folder = platform::kernel::fromUtf8(m_dir.path().string());
    platform::files::MountScope disk(folder, m_dir.path());
    // The next two writes in the folder fail and the third goes through, so "lost" and "lost too"
    // vanish and "after" is stored. Opening the log is not affected, as the empty OpenProblem
    // below shows.
    platform::files::setWriteFailure(folder, ERROR_DISK_FULL, 2);
    std::vector<std::wstring> told;
    // The callback refers to told, which is declared first and so outlives the logger. It is read
    // only after Stop, when no more lines can arrive.
    CEventLogger logger([&told](const std::wstring& line) { told.push_back(line); });
    logger.CreateThread();
    EXPECT_TRUE(logger.OpenProblem().empty());
    logger.Post(L"lost\n");
    logger.Post(L"lost too\n");
    logger.Post(L"after\n");
    logger.Stop();
    EXPECT_EQ(logText(), "first\r\nafter\r\n");
    EXPECT_EQ(told, std::vector<std::wstring>({L"The event log " + folder +
                                               L"/ostrel.log cannot be written: There is not enough space on the disk."}));
}

TEST_F(EventLog, TextsAfterTheEndAreDroppedNotWritten) {
    CEventLogger logger;
    // With no thread to take the text, Post returns false, and the text is not kept for a later
    // start: the log is still empty at the end.
    EXPECT_FALSE(logger.Post(L"before the start\n"));
    logger.CreateThread();
    logger.Stop();
    // The thread has ended: the text is refused and freed by the caller's side, never written.
    EXPECT_FALSE(logger.Post(L"after the end\n"));
    EXPECT_EQ(logText(), "");
}

TEST(EventLogTexts, LongDateTime) {
    SYSTEMTIME time{};
    time.wYear = 2024;
    time.wMonth = 12;
    time.wDay = 1;
    // SYSTEMTIME counts weekdays from Sunday as 0. The one-digit day, hour, minute and second show
    // the padding to two digits.
    time.wDayOfWeek = 0;
    time.wHour = 9;
    time.wMinute = 5;
    time.wSecond = 7;
    EXPECT_EQ(ostrel::longDateTime(time), L"Sunday, December 01, 2024 09:05:07");
    EXPECT_EQ(ostrel::numberedEntry(2, 3, L"x"), L"6 - x");
}

}  // namespace
