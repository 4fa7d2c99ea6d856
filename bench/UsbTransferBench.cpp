// How much the update transport adds to the copies a transfer must make: UtpWrite of a 64 MiB
// file to an updater that answers every message PASS at once, beside a plain copy of the same
// bytes; and 16 updaters on 16 ports written at once, each from its own thread, against one.
// All report bytes per second.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include "bench/BenchSupport.h"
#include "tool/devices/UpdateTransportProtocol.h"
#include "tool/devices/tests/UpdaterWorld.h"

namespace {

constexpr std::size_t fileSize = 64u << 20;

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
        std::ofstream(m_file.path() / "image.bin", std::ios::binary)
            .write(std::string(fileSize, '\x5A').data(), fileSize);
    }

    // Writes the file once through the volume of port `index` (0 up); false when it failed.
    bool write(std::size_t index) {
        if (m_volumes[index] == nullptr) {
            return false;
        }
        UpdateTransportProtocol utp(m_volumes[index]);
        Device::NotifyFunctor ignore([](const Device::NotifyStruct&) {});
        return utp.UtpWrite(L"load @FILESIZE", (m_file.path() / "image.bin").wstring(), ignore) ==
               0;
    }

    std::size_t ports() const { return m_volumes.size(); }

private:
    devicestest::UpdaterWorld m_rig;
    std::vector<Volume*> m_volumes;
    BenchFolder m_file;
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

void UtpWriteOnePort(benchmark::State& state) {
    UpdaterBench bench(1);
    for (auto _ : state) {
        if (!bench.write(0)) {
            state.SkipWithError("the write failed");
            break;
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
            break;
        }
    }
    state.SetBytesProcessed(
        static_cast<std::int64_t>(state.iterations() * fileSize * bench.ports()));
    state.counters["cores"] = static_cast<double>(std::thread::hardware_concurrency());
}
BENCHMARK(UtpWriteSixteenPorts)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
