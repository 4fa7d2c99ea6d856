// The meter program as a user starts it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "meter/resources/ProgramResources.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdi/PngFile.h"
#include "platform/kernel/Modules.h"
#include "platform/kernel/Resources.h"
#include "platform/user/Windows.h"
#include "testsupport/ChildProcess.h"
#include "testsupport/HostClient.h"
#include "testsupport/MachineLimits.h"
#include "testsupport/Mounts.h"
#include "testsupport/ProcessLibraries.h"
#include "testsupport/TempDir.h"

namespace {

using testsupport::ChildProcess;

TEST(MeterProgram, AnnouncesItsThreadsRunsUntilInterruptedAndKeepsItsEeprom) {
    testsupport::TempDir dir;
    ChildProcess meter(VELTRIX_BINARY, {"--display", "headless", "--run-dir", dir.path().string()});
    ASSERT_TRUE(meter.waitForOutput("Thread 'Brain' (0x")) << meter.output();
    ASSERT_TRUE(meter.waitForOutput("Thread 'Timing' (0x")) << meter.output();
    EXPECT_TRUE(meter.waitForOutput("veltrix: run folder " + dir.path().string()))
        << meter.output();
    // A blank EEPROM: hardware type 0, which names no instrument.
    EXPECT_TRUE(meter.waitForOutput("Instrument 'Invalid', type 0")) << meter.output();
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "eeprom.bin"));
    meter.signal(SIGINT);
    EXPECT_EQ(meter.wait(), 0) << meter.output();
    // A new board's empty image is no damage.
    EXPECT_EQ(meter.output().find("EEPROM image"), std::string::npos) << meter.output();
}

std::string procText(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

// The process goes by the program's name, as ps and pgrep -x show it; its other threads carry
// their own names.
TEST(MeterProgram, TheProcessKeepsTheProgramsNameAndTheOtherThreadsCarryTheirs) {
    testsupport::TempDir dir;
    ChildProcess meter(VELTRIX_BINARY, {"--display", "headless", "--run-dir", dir.path().string()});
    ASSERT_TRUE(meter.waitForOutput("Thread 'Brain' (0x")) << meter.output();
    ASSERT_TRUE(meter.waitForOutput("Thread 'Timing' (0x")) << meter.output();
    const std::filesystem::path process = "/proc/" + std::to_string(meter.pid());
    EXPECT_EQ(procText(process / "comm"), "veltrix");
    std::set<std::string> threads;
    for (const auto& task : std::filesystem::directory_iterator(process / "task"))
        threads.insert(procText(task.path() / "comm"));
    EXPECT_TRUE(threads.count("Timing")) << "no thread named Timing";
    EXPECT_FALSE(threads.count("Brain")) << "a thread took the name of the main one";
    meter.signal(SIGINT);
    EXPECT_EQ(meter.wait(), 0) << meter.output();
}

// An EEPROM image in the run folder `dir`: blank but for the given bytes.
void writeEeprom(const std::filesystem::path& dir, const std::vector<std::pair<int, char>>& bytes) {
    std::vector<char> eeprom(2048, '\xFF');
    for (const auto& [address, value] : bytes) {
        eeprom[address] = value;
    }
    std::ofstream(dir / "eeprom.bin", std::ios::binary).write(eeprom.data(), eeprom.size());
}

TEST(MeterProgram, LoadsItsInstrumentFromTheEeprom) {
    testsupport::TempDir dir;
    // Serial number 123456 at address 0 (32-bit, low word first), hardware type 2 at address 8.
    writeEeprom(dir.path(),
                {{0, 0x40}, {1, static_cast<char>(0xE2)}, {2, 0x01}, {3, 0}, {8, 2}, {9, 0}});
    ChildProcess meter(VELTRIX_BINARY, {"--display", "headless", "--run-dir", dir.path().string()});
    EXPECT_TRUE(meter.waitForOutput("Instrument 'Veltrix', type 2, serial number 123456"))
        << meter.output();
    meter.signal(SIGTERM);
    EXPECT_EQ(meter.wait(), 0) << meter.output();
    // A whole image is nothing to report.
    EXPECT_EQ(meter.output().find("EEPROM image"), std::string::npos) << meter.output();
}

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// An EEPROM image of another size than the board's 2048 bytes was damaged outside the program:
// the program says so and what it made of it. A short one keeps its bytes and is filled up with
// blank cells; of a long one the first 2048 bytes count and the file is left as it was.
TEST(MeterProgram, AnEepromImageOfTheWrongSizeIsReportedWithWhatWasDoneWithIt) {
    struct Case {
        std::size_t size;
        const char* line;  // "{path}" is the image's path
        std::size_t sizeAfter;
    };
    const Case cases[] = {
        {0,
         "veltrix: the EEPROM image {path} was damaged (0 bytes instead of 2048): its 0 bytes "
         "are kept and the missing 2048 cells are blank (0xFF)\n",
         2048},
        {100,
         "veltrix: the EEPROM image {path} was damaged (100 bytes instead of 2048): its 100 bytes "
         "are kept and the missing 1948 cells are blank (0xFF)\n",
         2048},
        {3000,
         "veltrix: the EEPROM image {path} was damaged (3000 bytes instead of 2048): its first "
         "2048 bytes are used and the other 952 are ignored\n",
         3000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        testsupport::TempDir dir;
        const auto image = dir.path() / "eeprom.bin";
        std::string bytes(c.size, '\0');
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<char>((i * 37 + 11) & 0xFF);
        std::ofstream(image, std::ios::binary) << bytes;
        ChildProcess meter(VELTRIX_BINARY,
                           {"--display", "headless", "--run-dir", dir.path().string()});
        ASSERT_TRUE(meter.waitForOutput("Thread 'Brain' (0x")) << meter.output();
        meter.signal(SIGTERM);
        EXPECT_EQ(meter.wait(), 0) << meter.output();
        const std::string line = replaceAll(c.line, "{path}", image.string());
        EXPECT_NE(meter.output().find(line), std::string::npos) << meter.output();
        std::ifstream in(image, std::ios::binary);
        const std::string after{std::istreambuf_iterator<char>(in), {}};
        ASSERT_EQ(after.size(), c.sizeAfter);
        // The damaged image's bytes are kept where they were.
        EXPECT_EQ(after.substr(0, std::min<std::size_t>(c.size, 2048)),
                  bytes.substr(0, std::min<std::size_t>(c.size, 2048)));
    }
}

// A meter of hardware type 2 whose language word (byte 58) is `language`, started from `program`;
// its output up to the language it shows its texts in.
std::string interfaceLanguage(const std::filesystem::path& program, char language) {
    testsupport::TempDir dir;
    writeEeprom(dir.path(), {{8, 2}, {9, 0}, {58, language}, {59, 0}});
    ChildProcess meter(program, {"--display", "headless", "--run-dir", dir.path().string()});
    EXPECT_TRUE(meter.waitForOutput("Interface language '")) << meter.output();
    meter.signal(SIGINT);
    EXPECT_EQ(meter.wait(), 0) << meter.output();
    return meter.output();
}

TEST(MeterProgram, LanguageTwoShowsTheTextsOfTheRussianLibraryBesideTheProgram) {
    const std::string output = interfaceLanguage(VELTRIX_BINARY, 2);
    EXPECT_NE(output.find("Interface language 'Русский'"), std::string::npos) << output;
}

// A copy of the program in `folder` without the libraries beside it; the display's document goes
// with it.
std::filesystem::path copyWithoutLibraries(const std::filesystem::path& folder) {
    const auto program = folder / "veltrix";
    std::filesystem::copy_file(VELTRIX_BINARY, program);
    std::filesystem::copy_file(std::filesystem::path(VELTRIX_BINARY).parent_path() / "gui.json",
                               folder / "gui.json");
    return program;
}

TEST(MeterProgram, WithoutTheRussianLibraryLanguageTwoIsEnglishWithoutAMessage) {
    testsupport::TempDir folder;
    const auto program = copyWithoutLibraries(folder.path());
    ASSERT_FALSE(std::filesystem::exists(folder.path() / "libVXRussian.so"));
    const std::string output = interfaceLanguage(program, 2);
    EXPECT_NE(output.find("Interface language 'English'"), std::string::npos) << output;
    EXPECT_EQ(output.find("VXRussian"), std::string::npos) << output;
    EXPECT_EQ(output.find("ibrary"), std::string::npos) << output;
}

// A meter without a window starts without the desktop's window and sound libraries (SDL brings
// X11, Wayland, PulseAudio, ALSA and codecs) and without ICU, which Boost.Regex's shared library
// would bring: few libraries, so that the loader's share of a start stays small.
TEST(MeterProgram, HeadlessLoadsNeitherTheWindowSystemNorIcu) {
    testsupport::TempDir dir;
    ChildProcess meter(VELTRIX_BINARY, {"--display", "headless", "--run-dir", dir.path().string()});
    ASSERT_TRUE(meter.waitForOutput("Thread 'UI' (0x")) << meter.output();
    std::set<std::string> libraries = testsupport::loadedLibraries(meter.pid());
    for (const char* unwanted :
         {"libSDL2", "libX11", "libwayland", "libpulse", "libasound", "libicu"}) {
        SCOPED_TRACE(unwanted);
        EXPECT_TRUE(std::none_of(libraries.begin(), libraries.end(), [&](const std::string& name) {
            return name.rfind(unwanted, 0) == 0;
        }));
    }
    // The sanitizers' runtimes come with the test build only.
    std::erase_if(libraries, [](const std::string& name) {
        return name.rfind("libasan", 0) == 0 || name.rfind("libubsan", 0) == 0;
    });
    std::string names;
    for (const std::string& name : libraries)
        names += name + " ";
    EXPECT_LE(libraries.size(), 20u) << names;
    meter.signal(SIGINT);
    EXPECT_EQ(meter.wait(), 0) << meter.output();
}

// The window is a library beside the program, loaded when a window is asked for: a program
// without it says so and stops, and it never looks for the library anywhere else.
TEST(MeterProgram, WithoutItsWindowLibraryAWindowIsRefusedWithItsReason) {
    testsupport::TempDir folder;
    const auto program = copyWithoutLibraries(folder.path());
    ChildProcess meter(program,
                       {"--display", "sdl", "--run-dir", (folder.path() / "run").string()});
    EXPECT_EQ(meter.wait(), 1) << meter.output();
    EXPECT_NE(meter.output().find("veltrix: cannot open the display window: the window library " +
                                  (folder.path() / "libVeltrixSdl.so").string() +
                                  " is missing or cannot be loaded\n"),
              std::string::npos)
        << meter.output();
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "run")) << "nothing was made";
}

TEST(MeterProgram, InsertedDisksAreFoldersOfTheRunFolder) {
    struct Case {
        const char* disks;
        bool first;
        bool second;
    };
    for (const Case& c : {Case{"0", false, false}, Case{"1", true, false}, Case{"2", true, true}}) {
        testsupport::TempDir dir;
        ChildProcess meter(VELTRIX_BINARY, {"--display", "headless", "--disks", c.disks,
                                            "--battery", "3500", "--run-dir", dir.path().string()});
        ASSERT_TRUE(meter.waitForOutput("Thread 'Brain' (0x")) << meter.output();
        meter.signal(SIGINT);
        EXPECT_EQ(meter.wait(), 0) << meter.output();
        EXPECT_EQ(std::filesystem::is_directory(dir.path() / "Removable Disk"), c.first) << c.disks;
        EXPECT_EQ(std::filesystem::is_directory(dir.path() / "Removable Disk2"), c.second) << c.disks;
    }
}

// The start-up line names the folder the measurement logs go to: on the first card, or on the
// second when the first cannot hold the log folder (a file holds its name, or the card's own
// folder cannot be made); no line when no card takes logs.
TEST(MeterProgram, TheStartUpLineNamesTheCardTheLogsGoTo) {
    const struct {
        const char* name;
        const char* disks;
        const char* fileInTheWay;  // a file made in the run folder before the start
        const char* logs;          // the log folder named, or null for no line
    } cases[] = {
        {"one card", "1", nullptr, "Removable Disk/Log Files"},
        {"two cards", "2", nullptr, "Removable Disk/Log Files"},
        {"a file named Log Files on the first card", "2", "Removable Disk/Log Files",
         "Removable Disk2/Log Files"},
        {"a file in the place of the first card", "2", "Removable Disk",
         "Removable Disk2/Log Files"},
        {"one card holding a file named Log Files", "1", "Removable Disk/Log Files", nullptr},
        {"no card", "0", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir;
        if (c.fileInTheWay) {
            const std::filesystem::path file = dir.path() / c.fileInTheWay;
            std::filesystem::create_directories(file.parent_path());
            std::ofstream(file) << "notes\n";
        }
        ChildProcess meter(VELTRIX_BINARY, {"--display", "headless", "--disks", c.disks,
                                            "--battery", "3500", "--run-dir", dir.path().string()});
        ASSERT_TRUE(meter.waitForOutput("Thread 'Brain' (0x")) << meter.output();
        meter.signal(SIGINT);
        EXPECT_EQ(meter.wait(), 0) << meter.output();
        const std::string line = "veltrix: measurement logs go to ";
        if (c.logs) {
            EXPECT_NE(meter.output().find(line + (dir.path() / c.logs).string() + "\n"),
                      std::string::npos)
                << meter.output();
        }
        std::size_t lines = 0;
        for (auto at = meter.output().find(line); at != std::string::npos;
             at = meter.output().find(line, at + 1)) {
            ++lines;
        }
        EXPECT_EQ(lines, c.logs ? 1u : 0u) << meter.output();
    }
}

// Every file below `root`, with its content ("<dir>" for folders, "<other>" for links, sockets
// and the like, which are never opened: a running meter's RS232 link leads to a terminal whose
// read would wait for ever), to show that a refused start changed nothing.
std::map<std::string, std::string> listing(const std::filesystem::path& root) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        const auto status = entry.symlink_status();
        if (std::filesystem::is_directory(status)) {
            files[entry.path().string()] = "<dir>";
        } else if (std::filesystem::is_regular_file(status)) {
            std::ifstream in(entry.path(), std::ios::binary);
            files[entry.path().string()] = std::string(std::istreambuf_iterator<char>(in), {});
        } else {
            files[entry.path().string()] = "<other>";
        }
    }
    return files;
}

// A program that holds the run folder "{dir}/run", for the rows that need one.
std::unique_ptr<ChildProcess> runningMeter(const std::filesystem::path& dir) {
    auto meter = std::make_unique<ChildProcess>(
        VELTRIX_BINARY,
        std::vector<std::string>{"--display", "headless", "--run-dir", (dir / "run").string()});
    EXPECT_TRUE(meter->waitForOutput("Thread 'Brain' (0x")) << meter->output();
    return meter;
}

// A stop takes about a second in the sanitized build (its leak scan at exit included); a loaded
// machine slows every thread, so the bound only tells a stop from a hang (or
// a refused start from one that runs on).
constexpr auto stopBound = std::chrono::seconds(20);

struct BadStart {
    const char* name;
    std::function<std::unique_ptr<ChildProcess>(const std::filesystem::path&)> prepare;
    std::vector<std::string> arguments;  // "{dir}" is the test's folder
    int status;
    std::string reason;  // "{dir}" as above, "{pid}" the running program's
};

void makeFile(const std::filesystem::path& path) {
    std::ofstream(path) << "not a folder\n";
}

// The run folder "{dir}/run" with `make` done in the place of its lock file.
void lockFileIs(const std::filesystem::path& dir,
                const std::function<void(const std::filesystem::path&)>& make) {
    std::filesystem::create_directory(dir / "run");
    make(dir / "run" / "veltrix.lock");
}

const BadStart badStarts[] = {
    {"run folder is a file",
     [](auto& d) {
         makeFile(d / "run");
         return nullptr;
     },
     {},
     1,
     "veltrix: cannot use run folder {dir}/run: Not a directory"},
    {"run folder under a file",
     [](auto& d) {
         makeFile(d / "file");
         return nullptr;
     },
     {"--run-dir", "{dir}/file/run"},
     1,
     "veltrix: cannot use run folder {dir}/file/run: Not a directory"},
    // Whatever lies in the lock file's place is left as it is, and nothing is made through a
    // link: the start ends at once with the reason.
    {"lock file a link to a file",
     [](auto& d) {
         makeFile(d / "elsewhere");
         lockFileIs(d, [&](const auto& lock) { std::filesystem::create_symlink(d / "elsewhere", lock); });
         return nullptr;
     },
     {},
     1,
     "veltrix: cannot use run folder {dir}/run: veltrix.lock: a link"},
    {"lock file a link that leads nowhere",
     [](auto& d) {
         lockFileIs(d, [&](const auto& lock) { std::filesystem::create_symlink(d / "made-through-the-link", lock); });
         return nullptr;
     },
     {},
     1,
     "veltrix: cannot use run folder {dir}/run: veltrix.lock: a link that leads nowhere"},
    {"lock file a folder",
     [](auto& d) {
         lockFileIs(d, [](const auto& lock) { std::filesystem::create_directory(lock); });
         return nullptr;
     },
     {},
     1,
     "veltrix: cannot use run folder {dir}/run: veltrix.lock: Is a directory"},
    {"lock file a pipe",
     [](auto& d) {
         lockFileIs(d, [](const auto& lock) { ASSERT_EQ(::mkfifo(lock.c_str(), 0600), 0); });
         return nullptr;
     },
     {},
     1,
     "veltrix: cannot use run folder {dir}/run: veltrix.lock: not a regular file"},
    {"second instance",
     runningMeter,
     {},
     1,
     "veltrix: run folder {dir}/run is in use by process {pid}"},
    {"empty snapshot file",
     nullptr,
     {"--screen-png", ""},
     2,
     "veltrix: bad value for --screen-png: ''"},
    {"snapshot folder missing",
     nullptr,
     {"--screen-png", "{dir}/missing/screen.png"},
     2,
     "veltrix: cannot write the snapshot file {dir}/missing/screen.png: No such file or directory"},
    {"snapshot file is a folder",
     [](auto& d) {
         std::filesystem::create_directory(d / "shots");
         return nullptr;
     },
     {"--screen-png", "{dir}/shots"},
     2,
     "veltrix: cannot write the snapshot file {dir}/shots: Is a directory"},
    {"unknown option", nullptr, {"--bogus"}, 2, "veltrix: unknown or incomplete option '--bogus'"},
    {"bad display", nullptr, {"--display", "x11"}, 2, "veltrix: bad value for --display: 'x11'"},
    {"unknown head", nullptr, {"--head", "laser"}, 2, "veltrix: unknown head profile 'laser'"},
    {"overflowing ramp",
     nullptr,
     {"--head-values", "ramp:0:3:1e300"},
     2,
     "veltrix: bad head value sequence 'ramp:0:3:1e300'"},
    {"unknown head fault",
     nullptr,
     {"--head-fault", "gremlins"},
     2,
     "veltrix: unknown head fault 'gremlins'"},
    {"keys file missing",
     nullptr,
     {"--keys", "{dir}/keys.txt"},
     2,
     "veltrix: cannot read keys from '{dir}/keys.txt': No such file or directory"},
    {"keys file is a folder",
     [](auto& d) {
         std::filesystem::create_directory(d / "keys");
         return nullptr;
     },
     {"--keys", "{dir}/keys"},
     2,
     "veltrix: cannot read keys from '{dir}/keys': Is a directory"},
    {"serial device that is no serial line",
     nullptr,
     {"--rs232", "/dev/null"},
     2,
     "veltrix: cannot use the serial device /dev/null: Inappropriate ioctl for device"},
};

class MeterBadStart : public testing::TestWithParam<BadStart> {};

// One row a start; each runs as a test of its own, so that the program starts run side by side.
TEST_P(MeterBadStart, IsRefusedWithItsReasonAndChangesNothing) {
    const BadStart& c = GetParam();
    testsupport::TempDir dir;
    const std::string d = dir.path().string();
    auto holder = c.prepare ? c.prepare(dir.path()) : nullptr;
    auto before = listing(dir.path());
    std::vector<std::string> arguments{"--display", "headless", "--run-dir", d + "/run"};
    for (const auto& argument : c.arguments)
        arguments.push_back(replaceAll(argument, "{dir}", d));
    ChildProcess meter(VELTRIX_BINARY, arguments);
    EXPECT_EQ(meter.wait(stopBound), c.status) << meter.output();
    std::string reason = replaceAll(c.reason, "{dir}", d);
    if (holder)
        reason = replaceAll(reason, "{pid}", std::to_string(holder->pid()));
    EXPECT_NE(meter.output().find(reason + "\n"), std::string::npos) << meter.output();
    auto after = listing(dir.path());
    if (holder) {
        // The running program goes on writing its EEPROM: the refused one must only add nothing
        // and leave the lock naming the holder.
        EXPECT_EQ(after[d + "/run/veltrix.lock"], before[d + "/run/veltrix.lock"]);
        for (auto* files : {&before, &after}) {
            for (auto& [name, content] : *files) content.clear();
        }
    }
    EXPECT_EQ(after, before);
}

INSTANTIATE_TEST_SUITE_P(MeterProgram, MeterBadStart, testing::ValuesIn(badStarts),
                         [](const testing::TestParamInfo<BadStart>& info) {
                             std::string name = info.param.name;
                             for (char& c : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             }
                             return name;
                         });

std::string fileBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A run folder the meter used before (its kill left the lock file) that can no longer be written:
// the start is refused with that one reason, and the EEPROM, which can be read, is neither called
// unreadable nor changed.
TEST(MeterProgram, ARunFolderThatCannotBeWrittenIsRefusedWithThatReasonAlone) {
    testsupport::TempDir dir;
    const std::filesystem::path run = dir.path() / "run";
    std::filesystem::create_directories(run);
    writeEeprom(run, {{0, 0x40}, {1, static_cast<char>(0xE2)}, {2, 0x01}, {3, 0}, {8, 2}, {9, 0}});
    {
        ChildProcess used(VELTRIX_BINARY, {"--display", "headless", "--run-dir", run.string()});
        ASSERT_TRUE(used.waitForOutput("Thread 'Brain' (0x")) << used.output();
        used.signal(SIGKILL);
        used.wait();
    }
    const std::string eeprom = fileBytes(run / "eeprom.bin");
    const testsupport::ReadOnlyFolder folder(run);
    NEED_OF_THE_MACHINE(folder.readOnly(), "this process may not mount a folder read-only");
    ChildProcess meter(VELTRIX_BINARY, {"--display", "headless", "--run-dir", run.string()});
    EXPECT_EQ(meter.wait(stopBound), 1) << meter.output();
    const std::string output = meter.output();
    EXPECT_NE(output.find("veltrix: cannot use run folder " + run.string() + ": Read-only file system\n"),
              std::string::npos) << output;
    EXPECT_EQ(output.find("EEPROM"), std::string::npos) << output;
    EXPECT_EQ(output.find("cannot replace"), std::string::npos) << output;
    EXPECT_EQ(fileBytes(run / "eeprom.bin"), eeprom);
}

// A shell without job control (a script's "veltrix ... &") starts its background programs with
// Ctrl-C's signal ignored. The program holds its stop signals back from its first instruction on,
// and a held-back signal is kept even when ignored, so the first Ctrl-C still stops it in order.
// (One sent before the program's first instruction, while the loader still works, is thrown away
// by the system: nothing of the program exists yet to keep it.)
class IgnoredWhileStarting {
public:
    explicit IgnoredWhileStarting(int signal) : m_signal(signal) {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigaction(m_signal, &ignore, &m_before);
    }
    ~IgnoredWhileStarting() { sigaction(m_signal, &m_before, nullptr); }

private:
    int m_signal;
    struct sigaction m_before {};
};

TEST(MeterProgram, AnInterruptDuringTheHeadsIdentificationStopsABackgroundMeterInOrder) {
    testsupport::TempDir dir;
    std::optional<ChildProcess> meter;
    {
        IgnoredWhileStarting backgroundJob(SIGINT);
        meter.emplace(VELTRIX_BINARY, std::vector<std::string>{"--display", "headless",
                                                               "--hardware-type", "2",
                                                               "--run-dir", dir.path().string()});
    }
    // The head is asked who it is once its link is up.
    ASSERT_TRUE(meter->waitForOutput("Sending: $HI")) << meter->output();
    meter->signal(SIGINT);
    EXPECT_EQ(meter->wait(stopBound), 0) << meter->output();
}

// A thread halted on its crash screen never ends, so the stop cannot wait for it: the first stop
// signal ends the program with the status of a failed program, saying why.
TEST(MeterProgram, TheFirstStopSignalAfterAThreadsCrashEndsTheProgram) {
    for (int stop : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(strsignal(stop));
        testsupport::TempDir dir;
        ChildProcess meter(VELTRIX_BINARY, {"--display", "headless", "--hardware-type", "2",
                                            "--head", "none", "--run-dir", dir.path().string()});
        // The crash is a signal from outside, which must not find the display thread inside a
        // lock its crash screen takes: it comes once the meter rests on its screen without a head,
        // after the first report of the threads' times.
        ASSERT_TRUE(meter.waitForOutput("){")) << meter.output();
        // The display thread by the name it gave the system.
        std::optional<pid_t> ui;
        for (const auto& task :
             std::filesystem::directory_iterator("/proc/" + std::to_string(meter.pid()) + "/task")) {
            std::string name;
            std::getline(std::ifstream(task.path() / "comm"), name);
            if (name == "UI")
                ui = static_cast<pid_t>(std::stol(task.path().filename().string()));
        }
        ASSERT_TRUE(ui);
        ASSERT_EQ(::syscall(SYS_tgkill, meter.pid(), *ui, SIGSEGV), 0);
        ASSERT_TRUE(meter.waitForOutput("in 'UI'")) << meter.output();
        meter.signal(stop);
        const bool ended = meter.waitForOutput("veltrix: stopped after a thread's crash\n");
        if (!ended)
            meter.signal(stop);  // what used to end it
        EXPECT_TRUE(ended) << meter.output();
        EXPECT_EQ(meter.wait(stopBound), 5) << meter.output();
    }
}

TEST(MeterProgram, AStrayUser1SignalLeavesTheStopSignalsWorking) {
    testsupport::TempDir dir;
    ChildProcess meter(VELTRIX_BINARY, {"--display", "headless", "--run-dir", dir.path().string()});
    ASSERT_TRUE(meter.waitForOutput("Thread 'Brain' (0x")) << meter.output();
    meter.signal(SIGUSR1);
    meter.signal(SIGUSR1);
    // Without a snapshot file SIGUSR2 is answered, not fatal.
    meter.signal(SIGUSR2);
    ASSERT_TRUE(meter.waitForOutput("veltrix: SIGUSR2 ignored: no snapshot file was given\n"))
        << meter.output();
    meter.signal(SIGTERM);
    EXPECT_EQ(meter.wait(stopBound), 0) << meter.output();
    // Released with the program: the next one takes the folder.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "veltrix.lock"));
}

// The signals a process holds back (SigBlk of /proc/PID/status), or nothing once it has gone.
std::optional<std::uint64_t> blockedSignals(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("SigBlk:", 0) == 0)
            return std::stoull(line.substr(7), nullptr, 16);
    }
    return std::nullopt;
}

// A snapshot request sent while the program is still starting (its sanitizer runtime, static
// constructors and options take tens of milliseconds) is held back until the program can answer
// it, rather than ending the program by default.
TEST(MeterProgram, ASnapshotRequestDuringTheStartDoesNotEndTheProgram) {
    testsupport::TempDir dir;
    ChildProcess meter(VELTRIX_BINARY, {"--display", "headless", "--run-dir", dir.path().string()});
    const std::uint64_t user2 = std::uint64_t{1} << (SIGUSR2 - 1);
    bool heldBack = false;
    for (int poll = 0; poll < 200000 && !heldBack; ++poll) {
        const auto blocked = blockedSignals(meter.pid());
        if (!blocked)
            break;
        heldBack = (*blocked & user2) != 0;
    }
    ASSERT_TRUE(heldBack) << "SIGUSR2 was never held back while the program started\n"
                          << meter.output();
    for (int i = 0; i < 20; ++i)
        meter.signal(SIGUSR2);
    ASSERT_TRUE(meter.waitForOutput("Thread 'Brain' (0x")) << meter.output();
    EXPECT_TRUE(meter.waitForOutput("veltrix: SIGUSR2 ignored: no snapshot file was given\n"))
        << meter.output();
    meter.signal(SIGTERM);
    EXPECT_EQ(meter.wait(stopBound), 0) << meter.output();
}

TEST(MeterProgram, ABurstOfSnapshotRequestsDoesNotHoldUpTheStop) {
    testsupport::TempDir dir;
    auto png = dir.path() / "screen.png";
    ChildProcess meter(VELTRIX_BINARY, {"--display", "headless", "--screen-png", png.string(),
                                        "--run-dir", (dir.path() / "run").string()});
    ASSERT_TRUE(meter.waitForOutput("Thread 'Brain' (0x")) << meter.output();
    for (int i = 0; i < 100000; ++i)
        meter.signal(SIGUSR2);
    meter.signal(SIGTERM);
    ASSERT_EQ(meter.wait(stopBound), 0) << meter.output();
    auto image = platform::gdi::loadPng(png.string());
    ASSERT_TRUE(image) << meter.output();
    EXPECT_EQ(image->width, 320);
    // No half-written temporary file is left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
}

// The head's commands and the manager's lines for them, in the order they were printed.
bool printedInOrder(const std::string& output, const std::vector<std::string>& texts) {
    std::size_t at = 0;
    for (const std::string& text : texts) {
        at = output.find(text, at);
        if (at == std::string::npos) {
            return false;
        }
    }
    return true;
}

// The measurement screen starts the stream: the simulated head's calibration is overdue, so the
// meter shows the calibration-due screen first, whose first soft key goes on to the measurement
// screen (a key before that screen is shown does nothing, so it is pressed until the stream runs).
TEST(MeterProgram, IdentifiesItsHeadAndStartsTheStream) {
    testsupport::TempDir dir;
    ChildProcess meter(VELTRIX_BINARY,
                       {"--display", "headless", "--run-dir", dir.path().string(), "--head",
                        "photodiode", "--hardware-type", "2", "--keys", "-"},
                       ChildProcess::Setup{{}, true});
    ASSERT_TRUE(meter.waitForOutput("range: 2 30mW")) << meter.output();
    EXPECT_EQ(meter.output().find("m_streamDataToManager = true;"), std::string::npos)
        << "the stream ran before a measurement screen was shown";
    bool streaming = false;
    for (int attempt = 0; attempt < 10 && !streaming; ++attempt) {
        meter.writeInput("SoftKey1\n");
        streaming = meter.waitForOutput("m_streamDataToManager = true;", std::chrono::seconds(3));
    }
    ASSERT_TRUE(streaming) << meter.output();
    // The head thread's commands in the order of the identification and the settings' reading...
    EXPECT_TRUE(printedInOrder(
        meter.output(),
        {"Sending: $HRDN 2", "Sending: $VE", "Sending: $__EV 2", "Sending: $RR", "Sending: $HRRL",
         "Sending: $II", "Sending: $MA 0", "Sending: $DS 0", "Sending: $ZQ", "Sending: $DC 0",
         "Sending: $DC 1", "Sending: $HI", "Sending: $HT", "Sending: $RQ 0", "Sending: $CQ 0",
         "Sending: $MM 0", "Sending: $GU", "Sending: $SI", "Sending: $MA 0", "Sending: $DS 0",
         "Sending: $AW", "Sending: $AQ 0", "Sending: $FQ 0", "Sending: $AAPC 0", "Sending: $AR",
         "Sending: $__EV 1", "Sending: $__TS 2", "m_streamDataToManager = true;"}))
        << meter.output();
    // ... and the manager's lines for the replies, in the same order (the two threads' lines mix).
    EXPECT_TRUE(printedInOrder(
        meter.output(),
        {"FU Not Started, -2", "event only: 2", "RrResponse: ", "HrrlResponse: Head rev 2.1",
         "Instrument S/N:104233", "line freq: 0 50Hz", "Zeroing Status: ZEROING NOT STARTED",
         "Head info:SI S/N:456789 name:Photo 3mW capabilities:0", "Head type : Photodiode",
         "response factors: No response factor!", "measuring: 2", "current range: 0", "units: W",
         "wavelength: 0 633", "average: 0 NONE", "filter: 0 OUT",
         "Low Freq Power Cycle: 1000uSec", "range: 2 30mW"}))
        << meter.output();
    meter.signal(SIGINT);
    EXPECT_EQ(meter.wait(), 0) << meter.output();
}

// A sparse image, as a real one is: two blocks of code among blank flash.
void writeHeadImage(const std::filesystem::path& runDir, const std::string& name) {
    std::vector<char> image(0x36000, '\xFF');
    for (std::size_t i = 0; i < 512; ++i) {
        image[i] = static_cast<char>(i);
        image[40 * 512 + i] = static_cast<char>(i * 7);
    }
    std::filesystem::create_directories(runDir / "windows");
    std::ofstream(runDir / "windows" / name, std::ios::binary).write(image.data(), image.size());
}

TEST(MeterProgram, UpgradesTheHeadFromAnImageOnce) {
    testsupport::TempDir dir;
    writeHeadImage(dir.path(), "AMA124.bin");
    std::vector<std::string> arguments = {"--display", "headless", "--run-dir", dir.path().string()};
    {
        ChildProcess meter(VELTRIX_BINARY, arguments);
        ASSERT_TRUE(meter.waitForOutput("range: 0 AUTO")) << meter.output();
        EXPECT_TRUE(printedInOrder(
            meter.output(),
            {"Received: *SA1.23", "SendPcMessageToAnalogModule '$DL'", "Received: *DA1.00",
             "SendPcMessageToAnalogModule '$ES ", "SendPcMessageToAnalogModule '$FA A000 A000'",
             "SendPcMessageToAnalogModule '$FA F000 F000'", "SendPcMessageToAnalogModule '$RS 8'",
             "Received: *SA1.24", "FU Not Started, -1", "Head info:TH", "range: 0 AUTO"}))
            << meter.output();
        meter.signal(SIGINT);
        EXPECT_EQ(meter.wait(), 0) << meter.output();
    }
    // The head kept its new firmware: the next start finds nothing to do.
    ChildProcess meter(VELTRIX_BINARY, arguments);
    ASSERT_TRUE(meter.waitForOutput("range: 0 AUTO")) << meter.output();
    EXPECT_TRUE(printedInOrder(meter.output(), {"Received: *SA1.24", "FU Not Started, -1"}))
        << meter.output();
    EXPECT_EQ(meter.output().find("SendPcMessageToAnalogModule"), std::string::npos);
    meter.signal(SIGINT);
    EXPECT_EQ(meter.wait(), 0) << meter.output();
}

// An image put in the run folder while the meter runs is loaded at the head's next restart
// ("RE" 1), once: the head comes back on the version of that image.
TEST(MeterProgram, AnImagePutInWhileTheMeterRunsUpgradesTheHeadAtItsRestart) {
    testsupport::TempDir dir;
    ChildProcess meter(VELTRIX_BINARY, {"--display", "headless", "--run-dir", dir.path().string(),
                                        "--hardware-type", "2"});
    ASSERT_TRUE(meter.waitForOutput("range: 0 AUTO")) << meter.output();
    ASSERT_TRUE(meter.waitForOutput("Thread 'PC' (0x")) << meter.output();
    writeHeadImage(dir.path(), "AMA124.bin");
    auto host = testsupport::HostClient::connectSocket(dir.path() / "usb");
    ASSERT_TRUE(host && host->write("$RE 1\r\n"));
    EXPECT_EQ(host->readPacket(std::chrono::seconds(10)), "*\n");
    // The head taken up again on its new version, identified and its settings read.
    const std::vector<std::string> upgraded = {
        "FU Not Started, -2", "SendPcMessageToAnalogModule '$DL'", "SendPcMessageToAnalogModule '$RS 8'",
        "Received: *SA1.24",  "FU Not Started, -1",               "Head info:TH",
        "range: 0 AUTO"};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (!printedInOrder(meter.output(), upgraded) && std::chrono::steady_clock::now() < deadline) {
        meter.waitForOutput("\x01", std::chrono::milliseconds(100));
    }
    const std::string output = meter.output();
    EXPECT_TRUE(printedInOrder(output, upgraded)) << output;
    const std::string loader = "SendPcMessageToAnalogModule '$DL'";
    EXPECT_EQ(output.find(loader), output.rfind(loader)) << "loaded more than once";
    meter.signal(SIGINT);
    EXPECT_EQ(meter.wait(), 0) << meter.output();
}

TEST(MeterProgram, AHeadStuckInItsLoaderWithoutAnImageIsAFirmwareError) {
    testsupport::TempDir dir;
    ChildProcess meter(VELTRIX_BINARY, {"--display", "headless", "--run-dir", dir.path().string(),
                                        "--head-fault", "start-in-loader"});
    ASSERT_TRUE(meter.waitForOutput("AM updated is Started, -4")) << meter.output();
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "windows"));
    meter.signal(SIGINT);
    EXPECT_EQ(meter.wait(), 0) << meter.output();
}

}  // namespace

// The usage printed after an unknown option points to the head's faults: they follow it, as after
// --help.
TEST(MeterProgram, TheUsageAfterAnUnknownOptionListsTheHeadFaults) {
    for (const char* argument : {"--help", "--bogus"}) {
        SCOPED_TRACE(argument);
        ChildProcess meter(VELTRIX_BINARY, {argument});
        meter.wait();
        EXPECT_NE(meter.output().find("Faults of the simulated head (--head-fault):\n"),
                  std::string::npos)
            << meter.output();
        EXPECT_NE(meter.output().find("unresponsive"), std::string::npos) << meter.output();
    }
}

// The synopsis at the head of --help names every option the help goes on to describe.
TEST(MeterProgram, TheUsageSynopsisNamesEveryOption) {
    ChildProcess meter(VELTRIX_BINARY, {"--help"});
    EXPECT_EQ(meter.wait(), 0);
    std::istringstream help(meter.output());
    std::string synopsis;
    std::vector<std::string> described;
    bool inSynopsis = true;
    for (std::string line; std::getline(help, line);) {
        // The descriptions start with the first line that begins with an indented option.
        if (line.rfind("  --", 0) == 0) {
            inSynopsis = false;
            described.push_back(line.substr(2, line.find(' ', 2) - 2));
        } else if (inSynopsis) {
            synopsis += line + "\n";
        }
    }
    ASSERT_GE(described.size(), 10u) << meter.output();
    for (const std::string& option : described) {
        EXPECT_NE(synopsis.find("[" + option + " "), std::string::npos) << option << " missing from:\n" << synopsis;
    }
}
