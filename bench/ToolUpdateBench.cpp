// The whole tool without its views updating the sample profile's chips: the device manager over
// the simulated USB world, one port panel per chip with its monitor and operations, from Start
// until every panel has completed; once for one chip, once for sixteen chips on sixteen ports at
// once. The devices' delays come from the timings preset below; the tool's own sleeps are scaled
// to 1%. The simulated updaters keep nothing they are written (a read-back returns as many bytes),
// so that the simulator's own copies are not counted against the tool.
//
// The reference of a run is what it cannot do without: the delays the simulated devices made it
// wait (per port; with sixteen ports the largest) plus a plain copy of the same bytes through the
// same files (the updater image and the firmware read, the read-back written, one thread per
// chip at once), measured in the same run. Figures: wall time over that reference (goal at most
// 1.1 with one chip), sixteen chips' wall time over one chip's (goal at most 1.5, on this
// machine's cores), and the processor time the process spends per chip with sixteen chips over
// that with one (goal at most 1.2: the sixteenth chip costs what the first does).
//
// A production day in short: sixteen chips updated over and over in one process, each cycle as an
// operator makes it (every port replugged, the panels and their operations built afresh as Scan
// builds them, Start, every result, Stop). Figures: the heap the process holds more per chip
// updated, over twenty cycles after the first few (goal at most 2 kB: what a cycle leaves behind
// does not pile up with the chips), for each road a chip takes: the sample update from the ROM on
// bulk pipes, the sample ROM load (a RAM kernel, then the flash through it), and the sample update
// from a ROM seen as HID. Two more ways of a day with the sample update: runs stopped as soon as
// they have begun (a second Start at once, as a script that sees "?Completed" say Yes from the
// first cycle on stops them), each stopped run leaving its chip wherever its list had got; and
// chips replugged within one Start (the panels stay, each finished chip is pulled and a new one
// plugged in its place, which the panel runs at once), as a production line works.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <malloc.h>
#include <time.h>
#include <unistd.h>

#include "bench/BenchSupport.h"
#include "bench/Figures.h"
#include "bench/SmokeRun.h"
#include "platform/desktop/AppSettings.h"
#include "platform/desktop/Bstr.h"
#include "platform/desktop/DeviceBackend.h"
#include "platform/desktop/MemoryAppSettings.h"
#include "platform/files/FileSystem.h"
#include "platform/kernel/Clock.h"
#include "platform/kernel/Format.h"
#include "platform/kernel/Utf8.h"
#include "platform/user/Messages.h"
#include "sim/usb/RomModels.h"
#include "sim/usb/UsbWorld.h"
#include "testsupport/CurrentDirectory.h"
#include "tool/app/CPlayerProfile.h"
#include "tool/app/CPortMgrDlg.h"
#include "tool/app/OstrelMessages.h"
#include "tool/app/StandardOutput.h"
#include "tool/devices/DeviceManager.h"
#include "tool/devices/UsbHubMgr.h"

namespace {

namespace fs = std::filesystem;

// Short but not zero, so that the reference is the devices' own pace.
sim::usb::UsbTimings benchTimings() { return {50, 10, 10, 500}; }

// The main window as the panels see it: it counts the failures posted to it.
class ResultWindow : public CWnd {
public:
    int failures = 0;
    int successes = 0;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == ostrel::WM_OPERATION_RESULT) {
            if (wParam == 0) ++failures;
            if (wParam == 1) ++successes;
            return 0;
        }
        // The panels' log lines come as texts the window owns; the bench keeps none of them.
        if (message == ostrel::WM_LOG_LINE || message == ostrel::WM_LOG_NUMBERED_LINE) {
            SysFreeString(reinterpret_cast<BSTR>(lParam));
            return 0;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

// One road a chip takes through the tool: the chips on the ports and the profile that serves them.
struct Line {
    const char* name;
    const wchar_t* profile;
    std::function<std::unique_ptr<sim::usb::UsbDeviceModel>(const sim::usb::UpdaterConfig&)> chip;
};

// The tool's time-outs are counted in its own (scaled) sleeps: the copy's waits are made a
// hundred times longer, so that they last as long as the profile's own in real time.
void scaleTimeouts(const fs::path& ucl) {
    std::ifstream in(ucl, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    const std::string from = "timeout=\"10\"";
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
        text.replace(at, from.size(), "timeout=\"1000\"");
        at += from.size();
    }
    std::ofstream(ucl, std::ios::binary | std::ios::trunc) << text;
}

// The processor time of the whole process (every thread: the tool's and the simulated world's).
double processMs() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

void readAll(const fs::path& file, std::vector<char>& block) {
    std::ifstream in(file, std::ios::binary);
    while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0) {
    }
}

// The sample profile's operations as profiles of their own: the ROM load alone, and the update
// from a ROM seen as HID (its list boots from that ROM, "Recovery" to the update operation).
void writeLineProfiles(const fs::path& profiles) {
    const fs::path sample = profiles / "SimUpdate";
    fs::create_directories(profiles / "RomLoad");
    fs::copy(sample / "RomLoad", profiles / "RomLoad" / "RomLoad", fs::copy_options::recursive);
    std::ofstream(profiles / "RomLoad" / "player.ini")
        << "[PROFILE]\r\nVERSION=2\r\nPLAYER=RomLoad\r\n[OPERATIONS]\r\nKT_UPDATE=RomLoad,60,1\r\n"
           "[RomLoad]\r\nUCL_INSTALL_SECTION=Rom\r\n";
    fs::create_directories(profiles / "HidUpdate");
    fs::copy(sample / "OsUpdate", profiles / "HidUpdate" / "OsUpdate", fs::copy_options::recursive);
    std::ofstream(profiles / "HidUpdate" / "player.ini")
        << "[PROFILE]\r\nVERSION=2\r\nPLAYER=HidUpdate\r\n[OPERATIONS]\r\nUTP_UPDATE=OsUpdate,30,1\r\n"
           "[OsUpdate]\r\nUCL_INSTALL_SECTION=Update\r\n";
    const fs::path ucl = profiles / "HidUpdate" / "OsUpdate" / "ucl.xml";
    std::ifstream in(ucl, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    in.close();
    const auto replace = [&text](const std::string& from, const std::string& to) {
        text.replace(text.find(from), from.size(), to);
    };
    replace("<STATE name=\"BootStrap\" dev=\"ROM\"/>", "<STATE name=\"Recovery\" dev=\"ROM\"/>");
    replace("pid=\"0108\"", "pid=\"0401\"");
    replace("body=\"BootStrap\"", "body=\"Recovery\"");
    std::ofstream(ucl, std::ios::binary | std::ios::trunc) << text;
}

const Line updateLine{"update", L"SimUpdate", [](const sim::usb::UpdaterConfig& updater) {
                          sim::usb::RomBootDevice::Config chip;
                          chip.chipType = 8;
                          return std::make_unique<sim::usb::RomBulkModel>(chip, updater);
                      }};
const Line romLoadLine{"ROM load", L"RomLoad", [](const sim::usb::UpdaterConfig& updater) {
                           sim::usb::RomBootDevice::Config chip;
                           chip.chipType = 8;
                           return std::make_unique<sim::usb::RomBulkModel>(chip, updater);
                       }};
const Line hidLine{"HID update", L"HidUpdate", [](const sim::usb::UpdaterConfig&) {
                       return std::make_unique<sim::usb::RomHidModel>();
                   }};

class ToolRun {
public:
    explicit ToolRun(int chips, const Line& line = updateLine) : m_chips(chips), m_line(line) {
        platform::kernel::setSleepScale(0.01);
        platform::files::installFileLayer();
        fs::copy(fs::path(OSTREL_PROFILES), m_folder.path() / "Profiles", fs::copy_options::recursive);
        writeLineProfiles(m_folder.path() / "Profiles");
        for (const char* list : {"SimUpdate/OsUpdate", "RomLoad/RomLoad", "HidUpdate/OsUpdate"}) {
            scaleTimeouts(m_folder.path() / "Profiles" / list / "ucl.xml");
        }
        m_programFolder = std::make_unique<platform::files::ProgramFolderScope>(m_folder.path());
        m_hub = m_world->addController(chips);
        m_updater.keepWrites = false;
        for (int port = 1; port <= chips; ++port) {
            m_world->plug(m_hub, port, m_line.chip(m_updater));
        }
        m_world->settle(std::chrono::seconds(10));
        m_manager.Open();
        // The profile takes its root from the program folder when it is made.
        m_profile = std::make_unique<CPlayerProfile>();
        if (m_profile->Load(m_line.profile) >= CPlayerProfile::statusError) {
            std::fprintf(stderr, "profile: %ls\n", m_profile->GetStatusText().c_str());
        }
        m_frame.CreateEx();
        createPanels();
    }
    ~ToolRun() {
        destroyPanels();
        m_frame.DestroyWindow();
        m_manager.Close();
        platform::kernel::setSleepScale(1.0);
    }

    // One operator's cycle: every port replugged, the panels built afresh as Scan builds them,
    // Start until every panel has reported, then Stop. False when a chip was not updated.
    bool cycle() {
        // The lines the bench captured in place of standard output are not the tool's to keep.
        m_output.Clear();
        replugAll();
        destroyPanels();
        createPanels();
        const bool updated = run();
        stop();
        return updated;
    }

    // A cycle whose run is stopped as soon as every panel has begun its list, each chip left
    // wherever its list had got; the operator then replugs every chip, as before the next Scan, so
    // that the heap is read with every chip back in its ROM whatever each stopped run had left.
    // False when a panel did not begin or end, or a chip did not come back.
    bool stoppedCycle() {
        m_output.Clear();
        destroyPanels();
        createPanels();
        for (auto& panel : m_panels) panel->SendMessage(ostrel::WM_PORT_PANEL_EVENT, ostrel::panelStart);
        const bool begun = pumpUntil([this] {
            return std::all_of(m_panels.begin(), m_panels.end(), [](const auto& panel) {
                return panel->GetPanelState() == CPortMgrDlg::stateOperating;
            });
        });
        stop();
        const bool ended = pumpUntil([this] {
            return std::none_of(m_panels.begin(), m_panels.end(), [](const auto& panel) { return panel->IsBusy(); });
        });
        replugAll();
        const bool back = pumpUntil([this] { return m_manager[5]->Snapshot().size() == static_cast<std::size_t>(m_chips); });
        return begun && ended && back;
    }

    // A production line's cycle within one Start: the panels stay; every chip is pulled and a new
    // one plugged in its place, which its panel runs at once. False when a chip was not updated.
    bool replugCycle() {
        m_output.Clear();
        const int before = m_frame.successes;
        if (!m_started) {
            for (auto& panel : m_panels) panel->SendMessage(ostrel::WM_PORT_PANEL_EVENT, ostrel::panelStart);
            m_started = true;
        } else {
            replugAll();
        }
        return pumpUntil([&] { return m_frame.successes >= before + m_chips || m_frame.failures > 0; }) &&
               m_frame.failures == 0;
    }

private:
    void replugAll() {
        for (int port = 1; port <= m_chips; ++port) {
            m_world->unplug(m_hub, port);
            m_world->plug(m_hub, port, m_line.chip(m_updater));
        }
        m_world->settle(std::chrono::seconds(10));
    }
    void stop() {
        for (auto& panel : m_panels) panel->SendMessage(ostrel::WM_PORT_PANEL_EVENT, ostrel::panelStop);
        m_world->settle(std::chrono::seconds(10));
        drain();
    }
    // Serves the window thread's messages until `done` holds; false after two minutes.
    bool pumpUntil(const std::function<bool()>& done) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (!done()) {
            if (std::chrono::steady_clock::now() > limit) return false;
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
            MSG message{};
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
        }
        return true;
    }

    void createPanels() {
        auto& settings = platform::desktop::appSettings();
        const std::wstring hubName = usb::Hub::NormalizePath(m_world->hubPath(m_hub));
        for (int n = 0; n < m_chips; ++n) {
            const std::wstring section = platform::kernel::formatW(L"Panel %c", static_cast<wchar_t>(L'A' + n));
            settings.writeString(section, L"Hub Name", hubName);
            settings.writeInt(section, L"Hub Index", n + 1);
            auto panel = std::make_unique<CPortMgrDlg>(&m_frame, n, [this] { return m_profile.get(); });
            panel->Create();
            // A panel counts once its first run completed; a later device event may start it
            // again, as it would on the user's desk.
            CPortMgrDlg* watched = panel.get();
            panel->SetListener([this, watched] {
                const auto view = watched->GetView();
                if (view.mainColor == CPortMgrDlg::green && view.result == L"Operations Complete") {
                    std::lock_guard lock(m_completedMutex);
                    m_completed.insert(watched);
                }
            });
            m_panels.push_back(std::move(panel));
        }
    }
    void destroyPanels() {
        for (auto& panel : m_panels) panel->SetListener({});
        // Joins every operation. A device event after a panel's last run may still have posted
        // log lines: their texts are the window's to free, so they are taken before it goes.
        m_panels.clear();
        drain();
        std::lock_guard lock(m_completedMutex);
        m_completed.clear();
    }
    void drain() {
        MSG message{};
        while (PeekMessageW(&message, m_frame.GetSafeHwnd(), 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    }

public:

    // Start on every panel, then the window thread's messages until every panel has reported.
    bool run() {
        std::vector<std::uint64_t> before;
        for (int port = 1; port <= m_chips; ++port) before.push_back(m_world->delaysMs(m_hub, port));
        const double processStart = processMs();
        const auto start = std::chrono::steady_clock::now();
        for (auto& panel : m_panels) panel->SendMessage(ostrel::WM_PORT_PANEL_EVENT, ostrel::panelStart);
        pumpUntil([this] { return completed() >= m_chips || m_frame.failures != 0; });
        m_wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        m_processMs = processMs() - processStart;
        m_referenceMs = 0;
        for (int port = 1; port <= m_chips; ++port) {
            m_referenceMs = std::max<double>(m_referenceMs,
                                             static_cast<double>(m_world->delaysMs(m_hub, port) - before[port - 1]));
        }
        return completed() == m_chips;
    }

    // A plain copy of what each chip's update moves through files, one thread per chip at once: the
    // updater image and the firmware read and the read-back written (to the run folder), in the protocol's blocks;
    // milliseconds of wall time.
    double plainCopyMs() const {
        const fs::path operation = m_folder.path() / "Profiles" / "SimUpdate" / "OsUpdate";
        const auto start = std::chrono::steady_clock::now();
        std::vector<std::thread> copiers;
        for (int chip = 0; chip < m_chips; ++chip) {
            copiers.emplace_back([&, chip] {
                std::vector<char> block(0x10000);
                readAll(operation / "updater.sb", block);
                std::ifstream firmware(operation / "firmware.bin", std::ios::binary);
                std::ofstream readBack(m_folder.path() / "run" / ("copy-" + std::to_string(chip) + ".bin"),
                                       std::ios::binary | std::ios::trunc);
                while (firmware.read(block.data(), static_cast<std::streamsize>(block.size())) ||
                       firmware.gcount() > 0) {
                    readBack.write(block.data(), firmware.gcount());
                }
            });
        }
        for (auto& copier : copiers)
            copier.join();
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count();
    }

    // The result texts of the panels that did not succeed, for the error line.
    std::string failures() const {
        std::lock_guard lock(m_completedMutex);
        std::string text;
        for (const auto& panel : m_panels) {
            const auto view = panel->GetView();
            if (m_completed.count(panel.get()) == 0) {
                text += platform::kernel::toUtf8(panel->GetName() + L": " + view.result) + "; ";
            }
        }
        return text;
    }
    double wallMs() const { return m_wallMs; }
    double processorMs() const { return m_processMs; }
    int completed() const {
        std::lock_guard lock(m_completedMutex);
        return static_cast<int>(m_completed.size());
    }
    double referenceMs() const { return m_referenceMs; }

private:
    const int m_chips;
    const Line& m_line;
    sim::usb::UpdaterConfig m_updater;
    // The panels' standard-output lines are kept, not printed among the results.
    ostrel::StandardOutputCapture m_output;
    BenchFolder m_folder;
    // The panels' read-backs go to the run folder, the current directory.
    testsupport::CurrentDirectoryScope m_runFolder{m_folder.path() / "run"};
    std::unique_ptr<platform::files::ProgramFolderScope> m_programFolder;
    platform::desktop::AppSettingsScope m_settings{std::make_unique<platform::desktop::MemoryAppSettings>()};
    std::shared_ptr<sim::usb::UsbWorld> m_world = std::make_shared<sim::usb::UsbWorld>(benchTimings());
    platform::desktop::DeviceBackendScope m_scope{m_world};
    sim::usb::HubId m_hub = 0;
    DeviceManager m_manager;
    std::unique_ptr<CPlayerProfile> m_profile;
    ResultWindow m_frame;
    std::vector<std::unique_ptr<CPortMgrDlg>> m_panels;
    mutable std::mutex m_completedMutex;
    std::set<const CPortMgrDlg*> m_completed;
    double m_wallMs = 0;
    double m_processMs = 0;
    double m_referenceMs = 0;
    // The panels of replugCycle were started.
    bool m_started = false;
};

// One chip's wall time and processor time, for the sixteen chips' figures.
double g_oneChipWallMs = 0;
double g_oneChipProcessorMs = 0;

void UpdateChips(benchmark::State& state) {
    const int chips = static_cast<int>(state.range(0));
    double wall = 0;
    double delays = 0;
    double copies = 0;
    double processor = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto run = std::make_unique<ToolRun>(chips);
        state.ResumeTiming();
        if (!run->run()) {
            state.SkipWithError(("a chip was not updated: " + run->failures()).c_str());
            return;
        }
        state.PauseTiming();
        wall += run->wallMs();
        processor += run->processorMs();
        delays += run->referenceMs();
        copies += run->plainCopyMs();
        run.reset();
        state.ResumeTiming();
    }
    const auto runs = static_cast<double>(state.iterations());
    const double reference = (delays + copies) / runs;
    state.counters["wall_ms"] = wall / runs;
    state.counters["delays_ms"] = delays / runs;
    state.counters["copy_ms"] = copies / runs;
    state.counters["ratio"] = wall / runs / reference;
    state.counters["cpu_ms_per_chip"] = processor / runs / chips;
    char against[64];
    std::snprintf(against, sizeof against, "delays %.0f ms + plain copy %.1f ms", delays / runs,
                  copies / runs);
    const std::string name = std::to_string(chips) + (chips == 1 ? " chip" : " chips");
    Figures::instance().record(name + ": wall / reference", wall / runs / reference, "x", against,
                               chips == 1 ? Figures::Goal::most(1.1) : Figures::Goal{});
    if (chips == 1) {
        g_oneChipWallMs = wall / runs;
        g_oneChipProcessorMs = processor / runs;
        return;
    }
    if (g_oneChipProcessorMs > 0) {
        char oneChip[64];
        std::snprintf(oneChip, sizeof oneChip, "1 chip %.1f ms of processor time", g_oneChipProcessorMs);
        Figures::instance().record("processor time per chip, " + name + " / 1 chip",
                                   processor / runs / chips / g_oneChipProcessorMs, "x", oneChip,
                                   Figures::Goal::most(1.2));
    }
    if (g_oneChipWallMs > 0) {
        char oneChip[64];
        std::snprintf(oneChip, sizeof oneChip, "1 chip %.0f ms, %u cores", g_oneChipWallMs,
                      std::thread::hardware_concurrency());
        Figures::instance().record(name + ": wall / one chip's wall", wall / runs / g_oneChipWallMs,
                                   "x", oneChip, Figures::Goal::most(1.5));
    }
}
BENCHMARK(UpdateChips)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The bytes the process's heap holds: every arena's blocks in use and the blocks mapped apart.
double heapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd);
}

double residentBytes() {
    long pages = 0;
    long resident = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(statm);
    }
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

// One way of a cycle: the cycle of a ToolRun, false (with its failures) when it went wrong.
using Cycle = bool (ToolRun::*)();

// The heap and the resident memory the process holds more per chip of the line, over the measured
// cycles after the settling ones; false (with the failures) when a chip was not updated.
bool memoryPerChip(const Line& line, Cycle cycle, int chips, int settling, int measured, double& heapKb,
                   double& residentKb, std::string& failures) {
    auto run = std::make_unique<ToolRun>(chips, line);
    double heapBefore = 0;
    double residentBefore = 0;
    for (int n = 0; n < settling + measured; ++n) {
        if (n == settling) {
            heapBefore = heapInUse();
            residentBefore = residentBytes();
        }
        if (!((*run).*cycle)()) {
            failures = run->failures();
            return false;
        }
    }
    const double updates = static_cast<double>(measured * chips);
    heapKb = (heapInUse() - heapBefore) / updates / 1024.0;
    residentKb = (residentBytes() - residentBefore) / updates / 1024.0;
    return true;
}

// The roads and ways one after the other, so that their figures stand together.
void MemoryPerChip(benchmark::State& state) {
    constexpr int chips = 16;
    // The first cycles leave what every cycle leaves (the chips' other identities, the panels'
    // last results); what is measured is what comes on top of that.
    const int settling = SmokeRun::size(4, 1);
    const int measured = SmokeRun::size(20, 1);
    struct Way {
        const Line* line;
        Cycle cycle;
        std::string name;
    };
    // The update's figure keeps the name it always had.
    const Way ways[] = {
        {&updateLine, &ToolRun::cycle, "heap per chip update, 16 chips a cycle"},
        {&romLoadLine, &ToolRun::cycle, "heap per chip ROM load, 16 chips a cycle"},
        {&hidLine, &ToolRun::cycle, "heap per chip HID update, 16 chips a cycle"},
        {&updateLine, &ToolRun::stoppedCycle, "heap per chip update stopped at once, 16 chips a cycle"},
        {&updateLine, &ToolRun::replugCycle, "heap per chip update replugged within one Start, 16 chips"},
    };
    for (auto _ : state) {
        for (const Way& way : ways) {
            double heapKb = 0;
            double residentKb = 0;
            std::string failures;
            if (!memoryPerChip(*way.line, way.cycle, chips, settling, measured, heapKb, residentKb, failures)) {
                state.SkipWithError((way.name + ": a chip was not updated: " + failures).c_str());
                return;
            }
            char against[96];
            std::snprintf(against, sizeof against, "%d cycles of %d chips; resident %+.1f kB per chip", measured,
                          chips, residentKb);
            Figures::instance().record(way.name, heapKb, "kB", against, Figures::Goal::most(2.0));
        }
    }
}
// One run is enough: the figure is a count of bytes, not a time.
BENCHMARK(MemoryPerChip)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(1);

}  // namespace

VELTRIX_BENCHMARK_MAIN();
