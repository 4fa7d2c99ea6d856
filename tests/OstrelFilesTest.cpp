// The files the tool writes as it runs, and what it does when it cannot write them.

#include <sys/file.h>

#include "tests/OstrelProgramFixture.h"
#include "testsupport/Mounts.h"

using namespace ostreltest;

namespace {

// The files the tool writes as it runs: its event log and the chips' read-backs in the run
// folder, and its settings. What it cannot write is said before a chip is touched.
class OstrelFiles : public OstrelProgram {
protected:
    OstrelFiles() {
        std::ofstream(world()) << "[world]\ntimings=fast\n[hub1]\nports=1\n[port1.1]\nmodel=rom-bulk\n";
    }
    ~OstrelFiles() override {
        // Folders a test took the write permission from are given it back, so that they go.
        for (const auto& entry : fs::recursive_directory_iterator(m_dir.path())) {
            if (entry.is_directory() && !entry.is_symlink())
                fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add);
        }
    }

    fs::path world() const { return m_dir.path() / "world.ini"; }
    fs::path run() const { return m_dir.path() / "run"; }

    // The tool on the one-chip world with these options, working in `runFolder`.
    std::unique_ptr<ChildProcess> startIn(const fs::path& runFolder, std::vector<std::string> extra = {},
                                          const fs::path& settingsFile = {}) {
        std::vector<std::string> arguments{"--display", "headless", "--world", world().string(),
                                           "--settings", (settingsFile.empty() ? settings() : settingsFile).string(),
                                           "--program-dir", (m_dir.path() / "program").string(),
                                           "--run-dir", runFolder.string()};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        return std::make_unique<ChildProcess>(OSTREL_BINARY, arguments, ChildProcess::Setup{m_dir.path(), true});
    }


    // Scan, Start and "?Completed": with Start refused, the chip is never touched, and a second
    // Scan finds it still in its ROM.
    void expectStartRefused(ChildProcess& tool, const std::string& says) {
        tool.writeInput("Scan\nStart\n?Completed\n");
        ASSERT_TRUE(tool.waitForOutput("No\n")) << tool.output();
        tool.writeInput("Scan\n");
        EXPECT_TRUE(waitForCount(tool, "#ROM Boot Loader\r\n", 2)) << tool.output();
        const std::string out = tool.output();
        EXPECT_NE(out.find("FU-Start\n#Start refused: " + says + "\r\n"), std::string::npos) << out;
        EXPECT_EQ(out.find("#Loading updater"), std::string::npos) << out;
        EXPECT_EQ(out.find("Progress"), std::string::npos) << out;
    }

    // How often the tool said that its event log cannot be written for a full disk.
    std::size_t toldTheLogIsFull(const ChildProcess& tool) const {
        return occurrences(tool.output(), "#The event log " + (run() / "ostrel.log").string() +
                                              " cannot be written: There is not enough space on the disk.\r\n");
    }

    std::string firmwareSize() const {
        return std::to_string(
            fs::file_size(m_dir.path() / "program" / "Profiles" / "SimUpdate" / "OsUpdate" / "firmware.bin"));
    }
};

// A run folder whose path is longer than the 260 characters of the old platform is used whole:
// the event log and the read-back land in it, and the chip is updated.
TEST_F(OstrelFiles, ARunFolderWithALongPathIsUsedWhole) {
    fs::path folder = run();
    while (folder.string().size() < 320) folder /= std::string(40, 'r');
    auto tool = startIn(folder);
    tool->writeInput("Scan\nStart\n");
    ASSERT_TRUE(tool->waitForOutput("#Operations Complete\r\n", std::chrono::seconds(60))) << tool->output();
    tool->writeInput("Start\n");
    const fs::path log = folder / "ostrel.log";
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (fileText(log).find("**Failed Operations:") == std::string::npos && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    tool->signal(SIGTERM);
    EXPECT_EQ(tool->wait(), 0) << tool->output();
    EXPECT_NE(fileText(log).find("1 - Panel A Start processing Update <LIST/>."), std::string::npos) << fileText(log);
    EXPECT_NE(fileText(log).find("**Successful Operations:\t1\r\n"), std::string::npos) << fileText(log);
    ASSERT_TRUE(fs::exists(folder / "dump0.bin"));
    EXPECT_EQ(std::to_string(fs::file_size(folder / "dump0.bin")), firmwareSize());
}

// A run folder whose path is so long that no file in it can be named: the tool starts, says
// that Start will be refused and refuses it, before a chip is touched.
TEST_F(OstrelFiles, ARunFolderTooLongForItsFilesRefusesStartBeforeAChipIsTouched) {
    fs::path folder = run();
    while (folder.string().size() < 3900) folder /= std::string(200, 'r');
    folder /= std::string(4085 - folder.string().size() - 1, 'e');
    fs::create_directories(folder);
    auto tool = startIn(folder);
    const std::string tooLong = " cannot be written: The filename or extension is too long.";
    const std::string log = "the event log " + (folder / "ostrel.log").string() + tooLong;
    ASSERT_TRUE(tool->waitForOutput("#Start will be refused: " + log + "\r\n")) << tool->output();
    expectStartRefused(*tool, log + "\r\n#Start refused: the read-back " + (folder / "dump0.bin").string() + tooLong);
    tool->signal(SIGTERM);
    EXPECT_EQ(tool->wait(), 0) << tool->output();
}

// Removes everything below the folder, each name taken from the folder above it: a tree deeper
// than the 4096 bytes the system takes in one path.
void removeBelow(int folder) {
    DIR* entries = ::fdopendir(::dup(folder));
    if (!entries) return;
    while (const dirent* entry = ::readdir(entries)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        const int below = ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (below >= 0) {
            removeBelow(below);
            ::close(below);
            ::unlinkat(folder, name.c_str(), AT_REMOVEDIR);
        } else {
            ::unlinkat(folder, name.c_str(), 0);
        }
    }
    ::closedir(entries);
}

// A run folder whose path is longer than the system takes in one path is made and used: the tool
// starts in it and, as for any folder too long for its files, says that Start will be refused and
// why, before a chip is touched.
TEST_F(OstrelFiles, ARunFolderLongerThanTheSystemsPathsIsUsed) {
    fs::path folder = run();
    while (folder.string().size() <= 4200) folder /= std::string(200, 'r');
    auto tool = startIn(folder);
    const std::string tooLong = " cannot be written: The filename or extension is too long.";
    const std::string log = "the event log " + (folder / "ostrel.log").string() + tooLong;
    EXPECT_TRUE(tool->waitForOutput("#Start will be refused: " + log + "\r\n")) << tool->output();
    tool->writeInput("?Completed\n");
    EXPECT_TRUE(tool->waitForOutput("No\n")) << tool->output();
    tool->signal(SIGTERM);
    EXPECT_EQ(tool->wait(), 0) << tool->output();
    const int top = ::open(run().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    removeBelow(top);
    ::close(top);
}

// A run folder that takes no files: the tool says at its start that Start will be refused, and
// refuses it with the reasons before a chip is touched.
TEST_F(OstrelFiles, ARunFolderThatTakesNoFilesRefusesStartBeforeAChipIsTouched) {
    fs::permissions(run(), fs::perms::owner_read | fs::perms::owner_exec, fs::perm_options::replace);
    auto tool = startIn(run());
    const std::string log = "the event log " + (run() / "ostrel.log").string() + " cannot be written: Access is denied.";
    ASSERT_TRUE(tool->waitForOutput("#Start will be refused: " + log + "\r\n")) << tool->output();
    expectStartRefused(*tool, log + "\r\n#Start refused: the read-back " + (run() / "dump0.bin").string() +
                                  " cannot be written: Access is denied.");
    tool->signal(SIGTERM);
    EXPECT_EQ(tool->wait(), 0) << tool->output();
    EXPECT_FALSE(fs::exists(run() / "ostrel.log"));
}

// A full disk under the run folder is named as one: Start is refused before a chip is touched,
// and the event log that cannot be written says so once.
TEST_F(OstrelFiles, AFullDiskRefusesStartAndIsNamedAsOne) {
    auto tool = startIn(run(), {"--sim-disk-room", "0"});
    const std::string full = "the run folder " + run().string() +
                             " has less than 1 MiB free: There is not enough space on the disk.";
    ASSERT_TRUE(tool->waitForOutput("#Start will be refused: " + full + "\r\n")) << tool->output();
    expectStartRefused(*tool, full);
    tool->signal(SIGTERM);
    EXPECT_EQ(tool->wait(), 0) << tool->output();
    EXPECT_EQ(toldTheLogIsFull(*tool), 1u) << tool->output();
}

// A run folder on a disk that is really full (not one the tool simulates): the tool starts, says
// that Start will be refused and refuses it before a chip is touched.
TEST_F(OstrelFiles, ARunFolderOnAFullFileSystemRefusesStartBeforeAChipIsTouched) {
    const testsupport::FullFileSystem disk(run());
    NEED_OF_THE_MACHINE(disk.mounted(), "this process may not mount a file system");
    auto tool = startIn(run());
    const std::string full = "the run folder " + run().string() +
                             " has less than 1 MiB free: There is not enough space on the disk.";
    ASSERT_TRUE(tool->waitForOutput("#Start will be refused: ")) << tool->output();
    expectStartRefused(*tool, full);
    tool->signal(SIGTERM);
    EXPECT_EQ(tool->wait(), 0) << tool->output();
}

// A disk that fills during a run (here the run's own log lines take the last bytes its read-back
// needed): the read-back fails, naming the full disk (not "The data is invalid."), and an event
// log line that found no room meanwhile is told once. The read-back that did not fit is dropped
// with the room it took, so the log goes on: the failure, the counts at Stop and the next Start's
// lines reach it.
TEST_F(OstrelFiles, ADiskThatFillsDuringARunIsNamedAsFull) {
    auto tool = startIn(run(), {"--sim-disk-room", std::to_string(std::stoull(firmwareSize()) + 1)});
    tool->writeInput("Scan\nStart\n");
    const std::string failure = "the step \"Reading back\" failed: There is not enough space on the disk.\r\n";
    ASSERT_TRUE(tool->waitForOutput(failure, std::chrono::seconds(60))) << tool->output();
    tool->writeInput("Start\n?Completed\n");
    ASSERT_TRUE(tool->waitForOutput("No\n")) << tool->output();
    EXPECT_TRUE(waitForLog(failure)) << logText();
    EXPECT_TRUE(waitForLog("**Failed Operations:\t1\r\n")) << logText();
    // The next Start finds less room than the read-back needs, and says so in the log too.
    tool->writeInput("Start\n");
    EXPECT_TRUE(waitForLog("Start refused: the run folder " + run().string() + " has ")) << logText();
    tool->signal(SIGTERM);
    EXPECT_EQ(tool->wait(), 0) << tool->output();
    EXPECT_LE(toldTheLogIsFull(*tool), 1u) << tool->output();
    EXPECT_FALSE(fs::exists(run() / "dump0.bin"));
}

// A read-back needs room for what it reads (the sample's firmware, read back from the chip): a
// disk with less room refuses Start before a chip is erased for a read-back that cannot be kept.
TEST_F(OstrelFiles, ADiskWithLessRoomThanTheReadBackNeedsRefusesStart) {
    auto tool = startIn(run(), {"--sim-disk-room", std::to_string(2 << 20)});
    expectStartRefused(*tool, "the run folder " + run().string() + " has 2097152 bytes free, less than the " +
                                  firmwareSize() +
                                  " bytes the read-backs of the bound panels need: There is not enough space "
                                  "on the disk.");
    tool->signal(SIGTERM);
    EXPECT_EQ(tool->wait(), 0) << tool->output();
    EXPECT_EQ(toldTheLogIsFull(*tool), 0u) << tool->output();
}

// Each read-back takes the place of the one an earlier run left, so a run needs room only for
// what its read-backs add. On a disk with room for one run's read-backs and its log, a second run
// starts, and each new read-back, with no room beside the old one, drops it first (the log says so);
// with room for both, the old ones stay until the new ones are whole. A run whose read-backs grow
// beyond the room is refused before a chip is touched, and the reason says the old ones count.
TEST_F(OstrelFiles, ASecondRunNeedsRoomOnlyForWhatItsReadBacksAdd) {
    constexpr int chips = 4;
    {
        std::ofstream world(this->world());
        world << "[world]\ntimings=fast\n[hub1]\nports=" << chips << "\n";
        for (int port = 1; port <= chips; ++port) world << "[port1." << port << "]\nmodel=rom-bulk\n";
    }
    const fs::path firmware = m_dir.path() / "program" / "Profiles" / "SimUpdate" / "OsUpdate" / "firmware.bin";
    const std::string first = fileText(firmware);
    const unsigned long long oneRun = chips * first.size() + (1ULL << 20) + 20000;
    std::string same = first;
    same.back() = static_cast<char>(~same.back());
    const std::string grown = first + std::string(2 << 20, '\x5a');
    const struct {
        const char* name;
        unsigned long long room;
        std::string next;
        // The earlier read-backs dropped to make room; none for a refused Start.
        std::optional<int> dropped;
    } cases[] = {
        {"room for one run, new bytes of the same size", oneRun, same, chips},
        {"room for both runs", oneRun + chips * first.size(), same, 0},
        {"an image grown beyond the room", oneRun, grown, std::nullopt},
    };
    const auto dumpsHold = [&](const std::string& image) {
        for (int panel = 0; panel < chips; ++panel) {
            const fs::path dump = run() / ("dump" + std::to_string(panel) + ".bin");
            EXPECT_TRUE(fileText(dump) == image) << dump << ": " << fs::file_size(dump) << " bytes";
        }
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& entry : fs::directory_iterator(run())) fs::remove(entry.path());
        std::ofstream(firmware, std::ios::binary | std::ios::trunc) << first;
        auto tool = startIn(run(), {"--sim-disk-room", std::to_string(c.room)});
        tool->writeInput("Scan\nStart\n");
        ASSERT_TRUE(waitForCount(*tool, "#Operations Complete\r\n", chips)) << tool->output();
        tool->writeInput("Start\n");
        const std::string counts =
            "**Failed Operations:\t0\r\n**This run:\t" + std::to_string(chips) + " successful, 0 failed";
        ASSERT_TRUE(waitForLog(counts)) << logText();
        dumpsHold(first);
        // The chips back in their ROM, and a new image for them.
        const std::string rom = "#ROM Boot Loader\r\n";
        const std::size_t roms = occurrences(tool->output(), rom);
        {
            std::ofstream hands(run() / "usb-world");
            for (int port = 1; port <= chips; ++port) hands << "replug 1." << port << "\n";
        }
        ASSERT_TRUE(waitForCount(*tool, rom, roms + chips)) << tool->output();
        std::ofstream(firmware, std::ios::binary | std::ios::trunc) << c.next;
        const std::size_t said = tool->output().size();
        tool->writeInput("Start\n");
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(90);
        while (occurrences(tool->output().substr(said), "#Operations Complete\r\n") < chips &&
               tool->output().find("#Start refused: ", said) == std::string::npos) {
            ASSERT_LT(std::chrono::steady_clock::now(), limit) << "the second run or its refusal\n" << tool->output();
            tool->waitForOutput("\x01", std::chrono::milliseconds(100));
        }
        const std::string out = tool->output().substr(said);
        if (c.dropped) {
            EXPECT_EQ(out.find("#Start refused: "), std::string::npos) << out;
            tool->writeInput("Start\n");
            ASSERT_TRUE(waitForLog("**Successful Operations:\t" + std::to_string(2 * chips) + "\r\n" + counts))
                << logText();
            dumpsHold(c.next);
            EXPECT_EQ(occurrences(logText(), "dropped to make room for the new one.\r\n"),
                      static_cast<std::size_t>(*c.dropped))
                << logText();
            for (int panel = 0; panel < *c.dropped; ++panel) {
                const std::string line = std::string("Panel ") + static_cast<char>('A' + panel) +
                                         ": the read-back an earlier run left (" + std::to_string(first.size()) +
                                         " bytes: " + (run() / ("dump" + std::to_string(panel) + ".bin")).string() +
                                         ") is dropped to make room for the new one.\r\n";
                EXPECT_NE(logText().find(line), std::string::npos) << line << logText();
            }
        } else {
            const std::string from = out.substr(out.find("#Start refused: "));
            const std::string refusal = from.substr(0, from.find("\r\n") + 2);
            const std::string head = "#Start refused: the run folder " + run().string() + " has ";
            EXPECT_EQ(refusal.substr(0, head.size()), head) << refusal;
            std::string names;
            for (int panel = 0; panel < chips; ++panel)
                names += (panel == 0 ? "" : ", ") + (run() / ("dump" + std::to_string(panel) + ".bin")).string();
            const std::string tail =
                " bytes free, less than the " + std::to_string(chips * (grown.size() - first.size())) +
                " bytes the read-backs of the bound panels need: There is not enough space on the disk. Each read-back "
                "replaces the one an earlier run left and needs room only for what it adds; the room of the " +
                std::to_string(chips) + " read-backs earlier runs left (" + std::to_string(chips * first.size()) +
                " bytes: " + names + ") is counted as free for them.\r\n";
            const std::size_t free = std::min(refusal.size(), refusal.find(" bytes free"));
            EXPECT_EQ(refusal.substr(free, tail.size()), tail) << refusal;
            EXPECT_EQ(out.find("#Loading updater"), std::string::npos) << out;
            EXPECT_TRUE(waitForLog(refusal.substr(1, refusal.size() - 3))) << logText();
            dumpsHold(first);
        }
        tool->signal(SIGTERM);
        EXPECT_EQ(tool->wait(), 0) << tool->output();
    }
    std::ofstream(firmware, std::ios::binary | std::ios::trunc) << first;
}

// A second copy on a run folder another copy uses (with settings of its own) would share the
// result ports, the world's pipe, the read-backs and the log: it ends at once and says why.
TEST_F(OstrelFiles, ASecondCopyOnTheSameRunFolderEndsAndSaysWhy) {
    auto first = startIn(run());
    first->writeInput("?Completed\n");
    ASSERT_TRUE(first->waitForOutput("No\n")) << first->output();
    auto second = startIn(run(), {}, m_dir.path() / "other.ini");
    EXPECT_EQ(second->wait(std::chrono::seconds(30)), std::optional<int>(2)) << second->output();
    EXPECT_EQ(second->output(),
              "ostrel: run folder " + run().string() + " is in use by process " + std::to_string(first->pid()) + "\n");
    // The first copy runs on with its pipe and result ports.
    EXPECT_TRUE(fs::exists(run() / "usb-world"));
    first->writeInput("Scan\nStart\n");
    EXPECT_TRUE(first->waitForOutput("#Operations Complete\r\n", std::chrono::seconds(60))) << first->output();
    first->writeInput("Start\n?Completed\n");
    ASSERT_TRUE(first->waitForOutput("Yes\n")) << first->output();
    first->signal(SIGTERM);
    EXPECT_EQ(first->wait(), 0) << first->output();
}

// Each lock the tool takes: one on its run folder, one on its settings file. Whatever lies in a
// lock file's place, the lock holds or the start ends saying why.
struct LockPlace {
    const char* name;
    // The lock file, from the test's folder.
    const char* lock;
    // A second copy meeting a first one's lock: its settings file and run folder (from the test's
    // folder), its exit status and what it says ("{pid}": the first copy's).
    const char* secondSettings;
    const char* secondRun;
    int status;
    const char* says;
    // What a copy says when the lock file cannot be held ("{reason}": what lies there).
    const char* cannotUse;
};

void PrintTo(const LockPlace& place, std::ostream* out) { *out << place.name; }

class OstrelLockPlaces : public OstrelFiles, public testing::WithParamInterface<LockPlace> {
protected:
    // The place's text with the test's folders, the first copy's pid and the reason filled in.
    std::string filled(std::string text, pid_t first = 0, const std::string& reason = "") const {
        const std::pair<std::string, std::string> values[] = {{"{dir}", m_dir.path().string()},
                                                              {"{pid}", std::to_string(first)},
                                                              {"{reason}", reason}};
        for (const auto& [name, value] : values) {
            for (auto at = text.find(name); at != std::string::npos; at = text.find(name, at + value.size()))
                text.replace(at, name.size(), value);
        }
        return text;
    }
    fs::path lock() const { return m_dir.path() / GetParam().lock; }

    // A copy started as `user` (none: the test's own) with the settings file `settingsFile` in
    // the run folder `runFolder`.
    std::unique_ptr<ChildProcess> startAs(const std::optional<uid_t>& user, const fs::path& settingsFile,
                                          const fs::path& runFolder) {
        std::vector<std::string> arguments{"--display", "headless", "--world", world().string(),
                                           "--settings", settingsFile.string(),
                                           "--program-dir", (m_dir.path() / "program").string(),
                                           "--run-dir", runFolder.string()};
        std::string program = OSTREL_BINARY;
        if (user) {
            const std::string id = std::to_string(*user);
            arguments.insert(arguments.begin(), {"--reuid=" + id, "--regid=" + id, "--clear-groups", program});
            program = "/usr/bin/setpriv";
        }
        return std::make_unique<ChildProcess>(program, arguments, ChildProcess::Setup{m_dir.path(), true});
    }

    // Two copies on the lock: the second gives way as the place says, naming the first, which
    // runs on and updates its chip.
    void expectTheSecondCopyKeptOut(const std::optional<uid_t>& user = std::nullopt) {
        const LockPlace& place = GetParam();
        auto first = startAs(user, settings(), run());
        first->writeInput("?Completed\n");
        ASSERT_TRUE(first->waitForOutput("No\n")) << first->output();
        auto second = startAs(user, m_dir.path() / place.secondSettings, m_dir.path() / place.secondRun);
        EXPECT_EQ(second->wait(std::chrono::seconds(30)), std::optional<int>(place.status)) << second->output();
        EXPECT_EQ(second->output(), filled(place.says, first->pid()));
        first->writeInput("Scan\nStart\n");
        EXPECT_TRUE(first->waitForOutput("#Operations Complete\r\n", std::chrono::seconds(60))) << first->output();
        first->signal(SIGTERM);
        EXPECT_EQ(first->wait(), 0) << first->output();
    }

    // A lock file a copy left behind, naming a process long gone.
    fs::path leftLockFile() {
        fs::create_directories(run());
        fs::create_directories(m_dir.path() / GetParam().secondRun);
        std::ofstream(lock()) << "999999\n";
        return lock();
    }
};

// A read-only lock file: the test's user may not write it. Root may write any file, so as root
// both copies run as the user nobody, whose the test's files become.
TEST_P(OstrelLockPlaces, AReadOnlyLockFileStillHoldsIt) {
    const fs::path file = leftLockFile();
    fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read,
                    fs::perm_options::replace);
    std::optional<uid_t> user;
    if (::geteuid() == 0) {
        user = 65534;
        for (const auto& entry : fs::recursive_directory_iterator(m_dir.path()))
            ASSERT_EQ(::lchown(entry.path().c_str(), *user, *user), 0) << entry.path();
        ASSERT_EQ(::chown(m_dir.path().c_str(), *user, *user), 0);
    }
    expectTheSecondCopyKeptOut(user);
}

TEST_P(OstrelLockPlaces, AnImmutableLockFileStillHoldsIt) {
    const ImmutableFile file(leftLockFile());
    // Only root may set the attribute, on a file system that has it.
    NEED_OF_THE_MACHINE(file.set(), "the lock file cannot be made immutable (" + file.error() + ")");
    expectTheSecondCopyKeptOut();
}

// A link in the lock file's place is never followed, nor made through: the start ends at once,
// saying what is there, and leaves it as it is.
TEST_P(OstrelLockPlaces, ALinkInItsPlaceEndsTheStartWithTheReason) {
    const struct {
        const char* target;
        const char* says;
    } cases[] = {{"elsewhere", "a link"}, {"made-through-the-link", "a link that leads nowhere"}};
    std::ofstream(m_dir.path() / "elsewhere") << "a file\n";
    fs::create_directories(run());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        fs::create_symlink(m_dir.path() / c.target, lock());
        auto tool = startIn(run());
        EXPECT_EQ(tool->wait(std::chrono::seconds(30)), std::optional<int>(2)) << tool->output();
        EXPECT_EQ(tool->output(), filled(GetParam().cannotUse, 0, c.says));
        EXPECT_TRUE(fs::is_symlink(lock()));
        fs::remove(lock());
    }
    EXPECT_FALSE(fs::exists(m_dir.path() / "made-through-the-link"));
    EXPECT_EQ(fileText(m_dir.path() / "elsewhere"), "a file\n");
}

INSTANTIATE_TEST_SUITE_P(
    EveryLock, OstrelLockPlaces,
    testing::Values(LockPlace{"RunFolder", "run/ostrel.lock", "other.ini", "run", 2,
                              "ostrel: run folder {dir}/run is in use by process {pid}\n",
                              "ostrel: cannot use the run folder {dir}/run: ostrel.lock: {reason}\n"},
                    LockPlace{"Settings", "ostrel.ini.lock", "ostrel.ini", "other-run", 0,
                              "ostrel: another copy of the tool uses the settings file {dir}/ostrel.ini: it was "
                              "asked to come to the front\n",
                              "ostrel: cannot use the settings file {dir}/ostrel.ini: ostrel.ini.lock: {reason}\n"}),
    [](const testing::TestParamInfo<LockPlace>& info) { return std::string(info.param.name); });

// A settings folder that takes no lock file beside the settings file: one copy still runs on the
// settings, and a second copy with them gives way, also when the folder takes files again by the
// time it starts (it then makes the lock file the first copy could not).
struct NoLockFileBeside {
    const char* name;
    // The settings file's name, in its folder.
    std::string file;
    // Whether the folder is a read-only mount while the first copy starts, and still while the
    // second one does.
    bool readOnly;
    bool readOnlyForTheSecond;
};

void PrintTo(const NoLockFileBeside& c, std::ostream* out) { *out << c.name; }

class OstrelNoLockFileBeside : public OstrelFiles, public testing::WithParamInterface<NoLockFileBeside> {};

TEST_P(OstrelNoLockFileBeside, ASecondCopyWithTheSameSettingsStillGivesWay) {
    const NoLockFileBeside& c = GetParam();
    const fs::path folder = m_dir.path() / "conf";
    const fs::path file = folder / c.file;
    const fs::path lock = file.string() + ".lock";
    // A name too long for a file is no file there.
    const auto lockThere = [&lock] {
        std::error_code ignored;
        return fs::exists(lock, ignored);
    };
    fs::create_directories(folder);
    std::ofstream(file) << "[Options]\nEnable COM port status msgs=0\n";
    std::optional<testsupport::ReadOnlyFolder> readOnly;
    if (c.readOnly) {
        readOnly.emplace(folder);
        NEED_OF_THE_MACHINE(readOnly->readOnly(), "this process may not mount the settings folder read-only");
    }
    auto first = startIn(run(), {}, file);
    first->writeInput("?Completed\n");
    ASSERT_TRUE(first->waitForOutput("No\n")) << first->output();
    ASSERT_FALSE(lockThere());
    if (!c.readOnlyForTheSecond) readOnly.reset();
    auto second = startIn(m_dir.path() / "other-run", {}, file);
    second->writeInput("?Completed\n");
    const auto status = second->wait(std::chrono::seconds(30));
    if (!status) second->signal(SIGTERM);
    EXPECT_EQ(status, std::optional<int>(0)) << second->output();
    EXPECT_EQ(second->output(), "ostrel: another copy of the tool uses the settings file " + file.string() +
                                    ": it was asked to come to the front\n");
    // The lock file a second copy made goes with it.
    EXPECT_FALSE(lockThere());
    first->writeInput("?Completed\n");
    EXPECT_TRUE(first->waitForOutput("No\nNo\n")) << first->output();
    first->signal(SIGTERM);
    EXPECT_EQ(first->wait(), 0) << first->output();
}

// 249 + ".ini": no room for ".lock" in a name of at most 255 bytes.
INSTANTIATE_TEST_SUITE_P(
    Settings, OstrelNoLockFileBeside,
    testing::Values(NoLockFileBeside{"AReadOnlyFolder", "ostrel.ini", true, true},
                    NoLockFileBeside{"AFolderReadOnlyWhileTheFirstStarted", "ostrel.ini", true, false},
                    NoLockFileBeside{"ANameWithNoRoomForTheLockFile", std::string(249, 's') + ".ini", false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A writer of the settings that holds their new content and does not go on (stopped, or hung)
// keeps no other copy waiting for ever: Scan gives up the save after a while, naming the holder,
// and the panels stay bound.
TEST_F(OstrelFiles, ASettingsWriterThatHoldsOnIsNamedAndNotWaitedForEver) {
    auto tool = startIn(run());
    tool->writeInput("?Completed\n");
    ASSERT_TRUE(tool->waitForOutput("No\n")) << tool->output();
    // This test is the other writer.
    const fs::path held = settings().string() + ".tmp";
    const int fd = ::open(held.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    tool->writeInput("Scan\n?Completed\n");
    EXPECT_TRUE(waitForCount(*tool, "No\n", 2)) << tool->output();
    EXPECT_NE(tool->output().find("#Scan: the settings could not be saved: cannot create " + held.string() +
                                  ": The process cannot access the file because it is being used by another "
                                  "process. It is held by process " +
                                  std::to_string(::getpid()) + ". The panels keep their ports until the tool ends.\r\n"),
              std::string::npos)
        << tool->output();
    ::close(fd);
    tool->writeInput("Start\n");
    EXPECT_TRUE(tool->waitForOutput("#Operations Complete\r\n", std::chrono::seconds(60))) << tool->output();
    tool->signal(SIGTERM);
    EXPECT_EQ(tool->wait(), 0) << tool->output();
}

// Settings that cannot be written do not stop Scan: it binds the panels it found, says that the
// settings could not be saved and why, and Start runs on them.
struct UnwritableSettings {
    const char* name;
    // The settings file, from the test's folder; what makes it unwritable.
    const char* file;
    std::function<void(const fs::path& file)> spoil;
    std::vector<std::string> options;
    // What cannot be done to which file ("{file}": the settings file).
    const char* says;
};

class OstrelUnwritableSettings : public OstrelFiles, public testing::WithParamInterface<UnwritableSettings> {};

TEST_P(OstrelUnwritableSettings, LeaveTheScannedPanelsBoundAndAreNamed) {
    const UnwritableSettings& c = GetParam();
    const fs::path file = m_dir.path() / c.file;
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "[Options]\nEnable COM port status msgs=0\n";
    c.spoil(file);
    auto tool = startIn(run(), c.options, file);
    tool->writeInput("Scan\n?Completed\n");
    ASSERT_TRUE(tool->waitForOutput("No\n")) << tool->output();
    std::string says = c.says;
    says.replace(says.find("{file}"), 6, file.string());
    EXPECT_NE(tool->output().find("#Scan: the settings could not be saved: " + says +
                                  " The panels keep their ports until the tool ends.\r\n"),
              std::string::npos)
        << tool->output();
    // On a full disk Start is refused for the run folder; elsewhere the bound chip is updated.
    if (c.options.empty()) {
        tool->writeInput("Start\n");
        EXPECT_TRUE(tool->waitForOutput("#Operations Complete\r\n", std::chrono::seconds(60))) << tool->output();
        EXPECT_EQ(tool->output().find("#No USB ports selected"), std::string::npos) << tool->output();
    }
    tool->signal(SIGTERM);
    EXPECT_EQ(tool->wait(), 0) << tool->output();
    fs::permissions(file, fs::perms::owner_write, fs::perm_options::add);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, OstrelUnwritableSettings,
    testing::Values(
        UnwritableSettings{"AReadOnlyFile", "ostrel.ini",
                           [](const fs::path& file) {
                               fs::permissions(file, fs::perms(0440), fs::perm_options::replace);
                           },
                           {}, "cannot write {file}: Access is denied."},
        UnwritableSettings{"AReadOnlyFolder", "conf/ostrel.ini",
                           [](const fs::path& file) {
                               fs::permissions(file.parent_path(), fs::perms(0555), fs::perm_options::replace);
                           },
                           {}, "cannot create {file}.tmp: Access is denied."},
        UnwritableSettings{"AFullDisk", "run/ostrel.ini", [](const fs::path&) {}, {"--sim-disk-room", "0"},
                           "cannot write {file}.tmp: There is not enough space on the disk."}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
