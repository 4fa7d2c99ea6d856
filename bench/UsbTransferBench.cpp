// How much the update transport adds to the copies a transfer must make: UtpWrite of a 64 MiB
// file to an updater that answers every message PASS at once, and 16 updaters on 16 ports written
// at once, each from its own thread. A write copies every byte twice on the tool's side (the file
// into the block buffer, the block into the message), so its ceiling is measured as such: the same
// file read in the protocol's 64 KiB blocks, each block copied once more (TwoCopies, and sixteen
// threads doing it at once). The one-copy ceilings (a memcpy of the same size) stay beside them.
// All report bytes per second; the figures are each write's rate, and its time over its ceilings'.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchSupport.h"
#include "bench/Figures.h"
#include "bench/SmokeRun.h"
#include "tool/devices/UpdateTransportProtocol.h"
#include "tool/devices/tests/UpdaterWorld.h"

namespace {

// A smoke run sends 1 MiB.
const std::size_t fileSize = SmokeRun::size<std::size_t>(64u << 20, 1u << 20);
constexpr std::size_t blockSize = 0x10000;

// The file every write sends and every two-copy ceiling reads.
const std::filesystem::path& imageFile() {
    static BenchFolder folder;
    static const std::filesystem::path file = [] {
        const auto path = folder.path() / "image.bin";
        std::ofstream(path, std::ios::binary).write(std::string(fileSize, '\x5A').data(), fileSize);
        return path;
    }();
    return file;
}

// The writes' figures, from the medians of the runs: each write's rate, and its time over its
// ceilings'.
const bool declared = [] {
    auto& figures = Figures::instance();
    constexpr double gib = 1.0 / (1u << 30);
    figures.median("UtpWriteOnePort: rate", RunValue::counter("UtpWriteOnePort", "bytes_per_second", "GiB/s", gib),
                   {"two copies", RunValue::counter("TwoCopies", "bytes_per_second", "GiB/s", gib)},
                   Figures::Goal::least(4));
    figures.median("UtpWriteSixteenPorts: rate, all ports",
                   RunValue::counter("UtpWriteSixteenPorts", "bytes_per_second", "GiB/s", gib),
                   {"two copies x16", RunValue::counter("TwoCopiesSixteenThreads", "bytes_per_second", "GiB/s", gib)},
                   Figures::Goal::least(1));
    const struct {
        const char* write;
        const char* ceiling;
        const char* what;
    } ratios[] = {{"UtpWriteOnePort", "TwoCopies", "two copies"},
                  {"UtpWriteOnePort", "PlainCopy", "one copy"},
                  {"UtpWriteSixteenPorts", "TwoCopiesSixteenThreads", "two copies x16"},
                  {"UtpWriteSixteenPorts", "PlainCopySixteenThreads", "one copy x16"}};
    for (const auto& ratio : ratios) {
        figures.ratio(std::string(ratio.write) + " / " + ratio.ceiling, RunValue::wallTime(ratio.write),
                      RunValue::wallTime(ratio.ceiling), ratio.what);
    }
    return true;
}();

// Reads the image in blocks and copies each block once more: the copies a write makes.
void copyTwice(std::vector<char>& block, std::vector<char>& message) {
    std::ifstream in(imageFile(), std::ios::binary);
    while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0) {
        std::memcpy(message.data(), block.data(), static_cast<std::size_t>(in.gcount()));
        benchmark::DoNotOptimize(message.data());
        benchmark::ClobberMemory();
    }
}

// A world of updaters that keep nothing they are sent, and the file they are sent.
class UpdaterBench {
public:
    explicit UpdaterBench(int ports) : m_rig(ports, sim::usb::UsbTimings::bench()) {
        sim::usb::UpdaterConfig config;
        config.keepWrites = false;
        for (int port = 1; port <= ports; ++port) {
            m_rig.plugUpdater(port, config);
        }
        m_rig.open();
        for (int port = 1; port <= ports; ++port) {
            m_volumes.push_back(m_rig.volumeOn(port));
        }
    }

    // Writes the file once through the volume of port `index` (0 up); false when it failed.
    bool write(std::size_t index) {
        if (m_volumes[index] == nullptr) {
            return false;
        }
        UpdateTransportProtocol utp(m_volumes[index]);
        Device::NotifyFunctor ignore([](const Device::NotifyStruct&) {});
        return utp.UtpWrite(L"load @FILESIZE", imageFile().wstring(), ignore) == 0;
    }

    std::size_t ports() const { return m_volumes.size(); }

private:
    devicestest::UpdaterWorld m_rig;
    std::vector<std::shared_ptr<Volume>> m_volumes;
};

void PlainCopy(benchmark::State& state) {
    std::vector<char> from(fileSize, '\x5A');
    std::vector<char> to(fileSize);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), fileSize);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fileSize));
}
BENCHMARK(PlainCopy)->Unit(benchmark::kMillisecond);

// The machine's ceiling for the sixteen-port figure: sixteen threads each copying 64 MiB at once
// (in 8 MiB blocks, well beyond the caches), as the ports' transfers must. Copies are bound by
// memory bandwidth, so this, not the core count, is what the aggregate can reach.
void PlainCopySixteenThreads(benchmark::State& state) {
    constexpr std::size_t block = 8u << 20;
    constexpr int threads = 16;
    std::vector<std::vector<char>> from(threads, std::vector<char>(block, '\x5A'));
    std::vector<std::vector<char>> to(threads, std::vector<char>(block));
    for (auto _ : state) {
        std::vector<std::thread> copiers;
        for (int t = 0; t < threads; ++t) {
            copiers.emplace_back([&, t] {
                for (std::size_t done = 0; done < fileSize; done += block) {
                    std::memcpy(to[t].data(), from[t].data(), block);
                    benchmark::DoNotOptimize(to[t].data());
                    benchmark::ClobberMemory();
                }
            });
        }
        for (auto& copier : copiers) copier.join();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fileSize * threads));
}
BENCHMARK(PlainCopySixteenThreads)->Unit(benchmark::kMillisecond)->UseRealTime();

// The ceiling of one write: the file read in blocks, each block copied once more.
void TwoCopies(benchmark::State& state) {
    std::vector<char> block(blockSize);
    std::vector<char> message(blockSize);
    imageFile();  // written before the clock starts
    for (auto _ : state) {
        copyTwice(block, message);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fileSize));
}
BENCHMARK(TwoCopies)->Unit(benchmark::kMillisecond)->UseRealTime();

// The ceiling of sixteen writes at once: sixteen threads each reading the file in blocks and
// copying each block once more.
void TwoCopiesSixteenThreads(benchmark::State& state) {
    constexpr int threads = 16;
    imageFile();
    for (auto _ : state) {
        std::vector<std::thread> copiers;
        for (int t = 0; t < threads; ++t) {
            copiers.emplace_back([] {
                std::vector<char> block(blockSize);
                std::vector<char> message(blockSize);
                copyTwice(block, message);
            });
        }
        for (auto& copier : copiers)
            copier.join();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fileSize * threads));
}
BENCHMARK(TwoCopiesSixteenThreads)->Unit(benchmark::kMillisecond)->UseRealTime();

void UtpWriteOnePort(benchmark::State& state) {
    UpdaterBench bench(1);
    for (auto _ : state) {
        if (!bench.write(0)) {
            state.SkipWithError("the write failed");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fileSize));
}
BENCHMARK(UtpWriteOnePort)->Unit(benchmark::kMillisecond)->UseRealTime();

void UtpWriteSixteenPorts(benchmark::State& state) {
    UpdaterBench bench(16);
    for (auto _ : state) {
        std::vector<std::thread> writers;
        std::atomic<int> failed{0};
        for (std::size_t port = 0; port < bench.ports(); ++port) {
            writers.emplace_back([&, port] {
                if (!bench.write(port)) ++failed;
            });
        }
        for (auto& writer : writers) writer.join();
        if (failed != 0) {
            state.SkipWithError("a write failed");
            return;
        }
    }
    state.SetBytesProcessed(
        static_cast<std::int64_t>(state.iterations() * fileSize * bench.ports()));
    state.counters["cores"] = static_cast<double>(std::thread::hardware_concurrency());
}
BENCHMARK(UtpWriteSixteenPorts)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

VELTRIX_BENCHMARK_MAIN();
