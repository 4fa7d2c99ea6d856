// The meter's start as its user meets it, measured from outside: `veltrix` started as a process,
// headless as tests and CI run it, on a fresh run folder, until the first screen drawn from
// gui.json is on its display; beside it a program that only starts and exits (/bin/true) and
// `veltrix --help`, which starts, prints and exits.
//
// How the benchmark sees the first gui.json screen: through the program's own snapshot
// (--screen-png, saved on SIGUSR2), nothing added for it. Once the program takes SIGUSR2 (its
// handler shows in /proc/PID/status) the benchmark asks for a snapshot, waits until the picture
// has been written, and asks again, until a picture is neither a uniform screen (nothing drawn
// yet) nor the start-up picture (bitmap 101, drawn here the way the program draws it). The time is
// taken when that picture has been written, so the figure is at most one snapshot late.
//
// Figures: the first screen's time from the spawn (goal 40 ms on an idle core), the processor time
// of `--help` (goal 10 ms) and the shared libraries the headless program has loaded at its first
// screen (goal 20; the window system and ICU must not be among them); each time beside the page
// faults behind it, as on a virtual machine a page fault can cost tens of microseconds. Figures
// are medians, each beside /bin/true's. Times depend on the machine's load: the load average is
// printed with them.
//
// VELTRIX_PROGRAM in the environment names another build of the program to measure (an earlier
// one, for a figure before a change), with its gui.json beside it.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "bench/Figures.h"
#include "bench/SmokeRun.h"
#include "meter/resources/ProgramResources.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdi/PngFile.h"
#include "platform/kernel/Modules.h"
#include "platform/kernel/Resources.h"
#include "testsupport/ProcessLibraries.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

std::string loadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string one;
    in >> one;
    return one;
}

const std::string& program() {
    static const std::string path = [] {
        const char* other = std::getenv("VELTRIX_PROGRAM");
        return std::string(other && *other ? other : VELTRIX_BINARY);
    }();
    return path;
}

// What a program used: processor time of all its threads, and minor page faults (the start's
// largest cost where page faults are dear, as on virtual machines).
struct Usage {
    double processorMs = 0;
    double pageFaults = 0;
};

// A program started with its output thrown away; killed and reaped if still running at the end.
class Process {
public:
    explicit Process(const std::vector<std::string>& arguments) {
        std::vector<char*> argv;
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Process() {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    pid_t pid() const { return m_pid; }
    bool started() const { return m_pid > 0; }

    // Waits for the end; the processor time and page faults of a run that ended with status 0.
    std::optional<Usage> reap() {
        int status = 0;
        rusage usage{};
        if (m_pid <= 0 || wait4(m_pid, &status, 0, &usage) != m_pid)
            return std::nullopt;
        m_pid = -1;
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            return std::nullopt;
        const auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
        return Usage{ms(usage.ru_utime) + ms(usage.ru_stime), static_cast<double>(usage.ru_minflt)};
    }

    // Whether the program has its handler for `signal` in place.
    bool catches(int signal) const {
        std::ifstream status("/proc/" + std::to_string(m_pid) + "/status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("SigCgt:", 0) == 0) {
                return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1;
            }
        }
        return false;
    }

    std::set<std::string> libraries() const { return testsupport::loadedLibraries(m_pid); }

    // What all its threads used so far.
    Usage usage() const {
        Usage used;
        const std::string proc = "/proc/" + std::to_string(m_pid);
        std::error_code error;
        for (const auto& task : fs::directory_iterator(proc + "/task", error)) {
            std::ifstream schedstat(task.path() / "schedstat");
            unsigned long long ns = 0;
            if (schedstat >> ns)
                used.processorMs += static_cast<double>(ns) / 1e6;
        }
        // The tenth field of the process's stat, after the name in parentheses: minor faults.
        std::ifstream stat(proc + "/stat");
        std::string line;
        std::getline(stat, line);
        std::istringstream fields(line.substr(line.rfind(')') + 2));
        std::string field;
        for (int n = 3; n <= 10 && fields >> field; ++n) {
        }
        used.pageFaults = std::strtod(field.c_str(), nullptr);
        return used;
    }

    int stop() {
        kill(m_pid, SIGINT);
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_pid = -1;
        return status;
    }

private:
    pid_t m_pid = -1;
};

// The start-up picture as the program draws it, as COLORREF values.
const std::vector<std::uint32_t>& startupPicture() {
    static const std::vector<std::uint32_t> pixels = [] {
        registerProgramResources();
        HBITMAP bitmap = LoadBitmapW(GetModuleHandleW(nullptr), MAKEINTRESOURCE(101));
        HDC dc = CreateCompatibleDC(nullptr);
        BITMAPINFO info{};
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), 320, -240, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        std::vector<std::uint8_t> bgra(320 * 240 * 4);
        GetDIBits(dc, bitmap, 0, 240, bgra.data(), &info, DIB_RGB_COLORS);
        DeleteDC(dc);
        DeleteObject(bitmap);
        std::vector<std::uint32_t> colours;
        for (std::size_t i = 0; i < bgra.size(); i += 4)
            colours.push_back(RGB(bgra[i + 2], bgra[i + 1], bgra[i]));
        return colours;
    }();
    return pixels;
}

// A screen drawn from gui.json: something drawn, and not the start-up picture.
bool isScriptScreen(const platform::gdi::PngImage& screen) {
    const auto& pixels = screen.pixels;
    if (pixels.empty() ||
        std::all_of(pixels.begin(), pixels.end(), [&](auto c) { return c == pixels[0]; })) {
        return false;
    }
    const auto& picture = startupPicture();
    if (picture.size() != pixels.size())
        return true;
    std::size_t same = 0;
    for (std::size_t i = 0; i < pixels.size(); ++i)
        same += pixels[i] == picture[i];
    return same * 2 < pixels.size();
}

// Snapshots of a running program, each asked for with SIGUSR2 and awaited through inotify.
class Snapshots {
public:
    explicit Snapshots(const fs::path& file) : m_file(file), m_fd(inotify_init1(IN_CLOEXEC)) {
        inotify_add_watch(m_fd, file.parent_path().c_str(), IN_MOVED_TO | IN_CLOSE_WRITE);
    }
    ~Snapshots() { close(m_fd); }
    Snapshots(const Snapshots&) = delete;
    Snapshots& operator=(const Snapshots&) = delete;

    // The program's screen now; nothing when no picture came within a second.
    std::optional<platform::gdi::PngImage> take(pid_t pid) {
        kill(pid, SIGUSR2);
        const auto limit = Clock::now() + std::chrono::seconds(1);
        while (Clock::now() < limit) {
            pollfd ready{m_fd, POLLIN, 0};
            if (poll(&ready, 1, 100) <= 0)
                continue;
            alignas(inotify_event) char events[4096];
            const ssize_t length = read(m_fd, events, sizeof events);
            for (ssize_t at = 0; at < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(events + at);
                if (event->len > 0 && m_file.filename() == event->name)
                    return platform::gdi::loadPng(m_file);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return std::nullopt;
    }

private:
    fs::path m_file;
    int m_fd;
};

// What one start cost: its wall time from the spawn, what it used, and the libraries it loaded.
struct Cost {
    double wallMs = 0;
    Usage used;
    std::set<std::string> libraries;
};

// One headless start on a fresh run folder, until its first gui.json screen.
std::optional<Cost> startUntilFirstScreen(std::string& error) {
    BenchFolder folder;
    const fs::path screen = folder.path() / "screen.png";
    Snapshots snapshots(screen);
    const auto start = Clock::now();
    Process meter({program(), "--display", "headless", "--hardware-type", "2", "--run-dir",
                   (folder.path() / "run").string(), "--screen-png", screen.string()});
    if (!meter.started()) {
        error = "veltrix did not start";
        return std::nullopt;
    }
    while (!meter.catches(SIGUSR2)) {
        if (millisecondsSince(start) > 10000) {
            error = "veltrix never took SIGUSR2";
            return std::nullopt;
        }
        usleep(100);
    }
    for (;;) {
        const auto picture = snapshots.take(meter.pid());
        if (!picture) {
            error = "no snapshot came";
            return std::nullopt;
        }
        if (isScriptScreen(*picture))
            break;
        if (millisecondsSince(start) > 10000) {
            error = "no gui.json screen within 10 s";
            return std::nullopt;
        }
    }
    Cost cost{millisecondsSince(start), meter.usage(), meter.libraries()};
    meter.stop();
    return cost;
}

// A program run to its end.
std::optional<Cost> runToEnd(const std::vector<std::string>& arguments) {
    const auto start = Clock::now();
    Process program(arguments);
    const auto used = program.reap();
    if (!used)
        return std::nullopt;
    return Cost{millisecondsSince(start), *used, {}};
}

// The medians of a benchmark's costs.
class Costs {
public:
    void add(const Cost& cost) {
        m_wallMs.push_back(cost.wallMs);
        m_processorMs.push_back(cost.used.processorMs);
        m_pageFaults.push_back(cost.used.pageFaults);
    }
    double wallMs() const { return median(m_wallMs); }
    double processorMs() const { return median(m_processorMs); }
    double pageFaults() const { return median(m_pageFaults); }
    // "/bin/true 1.9 ms" and the like, for a baseline column.
    std::string describe(double value, const char* unit) const {
        char text[48];
        std::snprintf(text, sizeof text, "/bin/true %.4g%s", value, unit);
        return text;
    }

private:
    std::vector<double> m_wallMs;
    std::vector<double> m_processorMs;
    std::vector<double> m_pageFaults;
};

// The program that only starts and exits, the floor of every figure.
Costs g_floor;

std::string floorOf(double (Costs::*figure)() const, const char* unit) {
    return g_floor.describe((g_floor.*figure)(), unit);
}

// Runs `run` once an iteration; false after reporting an error.
template <class Run>
bool measure(benchmark::State& state, Costs& costs, Run run) {
    for (auto _ : state) {
        std::string error;
        const std::optional<Cost> cost = run(error);
        if (!cost) {
            state.SkipWithError(error.c_str());
            return false;
        }
        state.SetIterationTime(cost->wallMs / 1000.0);
        costs.add(*cost);
    }
    state.counters["cpu_ms"] = costs.processorMs();
    state.counters["page_faults"] = costs.pageFaults();
    return true;
}

auto toEnd(std::vector<std::string> arguments) {
    return [arguments = std::move(arguments)](std::string& error) {
        auto cost = runToEnd(arguments);
        if (!cost)
            error = arguments[0] + " failed";
        return cost;
    };
}

void recordTimes(const std::string& name, const Costs& costs, FigureGoal wallGoal,
                 FigureGoal processorGoal) {
    auto& figures = Figures::instance();
    figures.record(name + ": wall", costs.wallMs(), "ms",
                   floorOf(&Costs::wallMs, " ms") + ", load " + loadAverage(), wallGoal);
    figures.record(name + ": processor time", costs.processorMs(), "ms",
                   floorOf(&Costs::processorMs, " ms"), processorGoal);
    figures.record(name + ": page faults", costs.pageFaults(), "", floorOf(&Costs::pageFaults, ""));
}

void OnlyStartsAndExits(benchmark::State& state) {
    g_floor = Costs();
    if (measure(state, g_floor, toEnd({"/bin/true"}))) {
        recordTimes("/bin/true", g_floor, {}, {});
    }
}
BENCHMARK(OnlyStartsAndExits)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(SmokeRun::iterations(50));

void Help(benchmark::State& state) {
    Costs costs;
    if (measure(state, costs, toEnd({program(), "--help"}))) {
        recordTimes("veltrix --help", costs, {}, Figures::Goal::most(10));
    }
}
BENCHMARK(Help)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(SmokeRun::iterations(30));

void FirstScreenHeadless(benchmark::State& state) {
    Costs costs;
    std::set<std::string> libraries;
    const auto start = [&](std::string& error) {
        auto cost = startUntilFirstScreen(error);
        if (cost)
            libraries = cost->libraries;
        return cost;
    };
    if (!measure(state, costs, start))
        return;
    const auto loaded = [&](const char* name) {
        return static_cast<double>(std::count_if(
            libraries.begin(), libraries.end(),
            [&](const std::string& library) { return library.find(name) != std::string::npos; }));
    };
    state.counters["libraries"] = static_cast<double>(libraries.size());
    // The processor time includes the snapshots' own work.
    recordTimes("first gui.json screen", costs, Figures::Goal::most(40), {});
    auto& figures = Figures::instance();
    figures.record("headless: shared libraries loaded", static_cast<double>(libraries.size()), "",
                   "/proc/PID/maps at the first screen", Figures::Goal::most(20));
    figures.record("headless: SDL libraries loaded", loaded("libSDL"), "", "window system",
                   Figures::Goal::most(0));
    figures.record("headless: ICU libraries loaded", loaded("libicu"), "", "Unicode regex",
                   Figures::Goal::most(0));
}
BENCHMARK(FirstScreenHeadless)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(SmokeRun::iterations(15));

}  // namespace

VELTRIX_BENCHMARK_MAIN();
