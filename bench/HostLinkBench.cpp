// The host link end to end (the compression of one frame alone is ScreenCaptureBench's): a host on the USB socket or the RS232 terminal, the real "PC" and
// "UartRx" threads, ports and queues, and the command manager on a main loop of its own with a
// recording mediator. The debug output goes to a sink that drops it (the program writes it to
// standard error, which would measure the terminal).
//
// The figure: socket round trips beside a plain two-hop echo on the same kind of socket, measured
// in the same run, which crosses threads as a command must at the least: a reader woken by the
// socket hands the packet to a worker, which hands it back, and the reader sends it.

#include <benchmark/benchmark.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "bench/Figures.h"
#include "board/HostPorts.h"
#include "meter/hostlink/PcCommsManager.h"
#include "meter/hostlink/tests/RecordingPcCommsOut.h"
#include "platform/gdi/Gdi.h"
#include "platform/kernel/Kernel.h"
#include "platform/user/Screen.h"
#include "platform/user/Windows.h"
#include "testsupport/HostClient.h"
#include "testsupport/TempDir.h"

namespace {

using namespace std::chrono_literals;
using testsupport::HostClient;

// The meter's side: ports, manager and the main loop that serves it. Work for the manager is
// handed to the loop's thread, the only one that touches it.
class Meter {
public:
    Meter() {
        platform::kernel::setDebugSink([](std::wstring_view) {});
        std::string error;
        m_ports = board::HostPorts::open(m_dir.path(), {}, error);
        m_task.reset(CreateEventW(nullptr, FALSE, FALSE, nullptr));
        m_stop.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        m_loop = std::thread([this] { loop(); });
        runOnLoop([] {});
    }
    ~Meter() {
        SetEvent(m_stop.get());
        m_loop.join();
        platform::kernel::setDebugSink({});
    }

    std::filesystem::path path(const char* name) const { return m_dir.path() / name; }

    // Runs `work` on the loop's thread and waits for it.
    void runOnLoop(std::function<void()> work) {
        std::unique_lock lock(m_mutex);
        bool done = false;
        m_tasks.push_back([&] {
            work();
            std::lock_guard doneLock(m_mutex);
            done = true;
            m_done.notify_all();
        });
        SetEvent(m_task.get());
        m_done.wait(lock, [&] { return done; });
    }
    // On the loop's thread: handles the commands that wait.
    void serve() {
        while (WaitForSingleObject(m_manager->readHandle(), 0) == WAIT_OBJECT_0) {
            m_manager->processMessage();
            m_out.calls.clear();
        }
    }
    PcCommsManager& manager() { return *m_manager; }

private:
    void loop() {
        m_manager = std::make_unique<PcCommsManager>(m_out);
        for (;;) {
            HANDLE handles[] = {m_manager->readHandle(), m_task.get(), m_stop.get()};
            const DWORD index = WaitForMultipleObjects(3, handles, FALSE, INFINITE);
            if (index == WAIT_OBJECT_0) {
                serve();
            } else if (index == WAIT_OBJECT_0 + 1) {
                std::deque<std::function<void()>> tasks;
                {
                    std::lock_guard lock(m_mutex);
                    tasks.swap(m_tasks);
                }
                for (auto& task : tasks) task();
            } else {
                break;
            }
        }
        m_manager.reset();
    }

    testsupport::TempDir m_dir;
    std::unique_ptr<board::HostPorts> m_ports;
    RecordingPcCommsOut m_out;
    std::unique_ptr<PcCommsManager> m_manager;
    platform::UniqueHandle<> m_task;
    platform::UniqueHandle<> m_stop;
    std::mutex m_mutex;
    std::condition_variable m_done;
    std::deque<std::function<void()>> m_tasks;
    std::thread m_loop;
};

std::unique_ptr<HostClient> connect(Meter& meter, bool socket) {
    auto host = socket ? HostClient::connectSocket(meter.path("usb"))
                       : HostClient::openTerminal(meter.path("rs232"));
    // The USB host counts as attached once a command of it is answered.
    for (int i = 0; i < 100 && host; ++i) {
        host->write(socket ? "$VE\r\n" : "$VE\r");
        if (host->readLine(100ms)) break;
    }
    host->readAvailable(50ms);
    return host;
}

// The echo's side of a SOCK_SEQPACKET socket in a folder of its own: a reader thread that waits on
// the socket and on the worker's answer, and a worker thread that waits on the reader's hand-over.
class TwoHopEcho {
public:
    TwoHopEcho() {
        const std::filesystem::path path = m_dir.path() / "echo";
        m_listener = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        ::bind(m_listener, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        ::listen(m_listener, 1);
        m_reader = std::thread([this] { read(); });
        m_worker = std::thread([this] { work(); });
        m_host = HostClient::connectSocket(path);
    }
    ~TwoHopEcho() {
        // The host going away ends the reader, which ends the worker.
        m_host.reset();
        m_reader.join();
        m_worker.join();
        for (int fd : {m_listener, m_toWorker, m_toReader}) ::close(fd);
    }
    TwoHopEcho(const TwoHopEcho&) = delete;
    TwoHopEcho& operator=(const TwoHopEcho&) = delete;

    HostClient& host() { return *m_host; }

private:
    static void signal(int fd, std::uint64_t value = 1) {
        [[maybe_unused]] auto written = ::write(fd, &value, sizeof value);
    }
    static std::uint64_t take(int fd) {
        std::uint64_t value = 0;
        [[maybe_unused]] auto got = ::read(fd, &value, sizeof value);
        return value;
    }

    void read() {
        const int connection = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        char packet[1024];
        ssize_t length = 0;
        for (;;) {
            pollfd both[2] = {{connection, POLLIN, 0}, {m_toReader, POLLIN, 0}};
            ::poll(both, 2, -1);
            if (both[1].revents) {
                take(m_toReader);
                ::send(connection, packet, static_cast<std::size_t>(length), MSG_NOSIGNAL);
            }
            if (both[0].revents) {
                length = ::recv(connection, packet, sizeof packet, 0);
                if (length <= 0) break;
                signal(m_toWorker);
            }
        }
        ::close(connection);
        signal(m_toWorker, stop);
    }
    void work() {
        while (take(m_toWorker) < stop) signal(m_toReader);
    }

    // A hand-over worth this much tells the worker to end.
    static constexpr std::uint64_t stop = 1ULL << 32;

    testsupport::TempDir m_dir;
    int m_listener = -1;
    int m_toWorker = ::eventfd(0, EFD_CLOEXEC);
    int m_toReader = ::eventfd(0, EFD_CLOEXEC);
    std::thread m_reader;
    std::thread m_worker;
    std::unique_ptr<HostClient> m_host;
};

// Round trips per second of the meter's socket and of the echo, from their last runs.
std::optional<double> meterRate;
std::optional<double> echoRate;

void recordRatio() {
    if (!meterRate || !echoRate) return;
    char baseline[64];
    std::snprintf(baseline, sizeof baseline, "two-hop echo %.0f/s, meter %.0f/s", *echoRate,
                  *meterRate);
    Figures::instance().record("socket round trips / two-hop echo", *meterRate / *echoRate, "x",
                               baseline, Figures::Goal::least(0.5));
}

// Round trips of `frame` through `host`; the rate per second.
double roundTrips(benchmark::State& state, HostClient& host, const std::string& frame) {
    std::int64_t lost = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        host.write(frame);
        if (!host.readLine(5s)) ++lost;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetItemsProcessed(state.iterations());
    state.counters["commands/s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                     benchmark::Counter::kIsRate);
    state.counters["unanswered"] = static_cast<double>(lost);
    return static_cast<double>(state.iterations()) / seconds;
}

void roundTrips(benchmark::State& state, bool socket) {
    Meter meter;
    auto host = connect(meter, socket);
    const double rate = roundTrips(state, *host, socket ? "$VE\r\n" : "$VE\r");
    if (socket) {
        meterRate = rate;
        recordRatio();
    }
}

void BM_RoundTripSocket(benchmark::State& state) { roundTrips(state, true); }
void BM_RoundTripTerminal(benchmark::State& state) { roundTrips(state, false); }
BENCHMARK(BM_RoundTripSocket)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_RoundTripTerminal)->UseRealTime()->MinTime(1.0);

void BM_TwoHopEcho(benchmark::State& state) {
    TwoHopEcho echo;
    echoRate = roundTrips(state, echo.host(), "$VE\r\n");
    recordRatio();
}
BENCHMARK(BM_TwoHopEcho)->UseRealTime()->MinTime(1.0);

// One head block's worth of stream text: numbered lines, about 1024 bytes.
std::string streamText(int number) {
    std::string text;
    for (int line = 0; text.size() < 1000; ++line) {
        text += std::to_string(number) + ":" + std::to_string(line) + " 1.234567E-03\n";
    }
    return text;
}

// Streams `texts` texts at `rate` per second to the port and counts what arrives, in order.
void streaming(benchmark::State& state, bool socket) {
    const int rate = static_cast<int>(state.range(0));
    const int texts = rate;  // one second's worth
    for (auto _ : state) {
        Meter meter;
        auto host = connect(meter, socket);
        std::unique_ptr<HostClient> reader =
            socket ? HostClient::connectSocket(meter.path("usb-stream")) : nullptr;
        HostClient& from = socket ? *reader : *host;
        host->write(socket ? "$CS 2\r\n" : "$CS 2\r");
        host->readLine(5s);
        std::this_thread::sleep_for(20ms);
        std::atomic<bool> sending{true};
        std::size_t bytes = 0;
        int received = 0;
        int nextExpected = 0;
        bool inOrder = true;
        std::thread collector([&] {
            const std::string end = socket ? "\n" : "\r\n";
            while (sending || received < texts) {
                auto line = from.readUntil(end, sending ? 1000ms : 300ms);
                if (!line) {
                    if (!sending) break;
                    continue;
                }
                bytes += line->size();
                const int number = std::stoi(*line);
                if (line->find(":0 ") != std::string::npos) {
                    if (number < nextExpected) inOrder = false;
                    nextExpected = number + 1;
                    ++received;
                }
            }
        });
        meter.runOnLoop([&] {
            const auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < texts; ++i) {
                std::this_thread::sleep_until(start + std::chrono::microseconds(1000000LL * i / rate));
                meter.manager().sendStream(streamText(i));
                meter.serve();
            }
        });
        sending = false;
        collector.join();
        state.counters["sent"] = texts;
        state.counters["received"] = received;
        state.counters["shed"] = texts - received;
        state.counters["in order"] = inOrder ? 1 : 0;
        state.counters["bytes/s"] = static_cast<double>(bytes);
    }
}

void BM_StreamSocket(benchmark::State& state) { streaming(state, true); }
void BM_StreamTerminal(benchmark::State& state) { streaming(state, false); }
BENCHMARK(BM_StreamSocket)->Arg(1000)->Arg(2000)->Arg(5000)->Arg(10000)->Iterations(1)->UseRealTime();
BENCHMARK(BM_StreamTerminal)->Arg(1000)->Arg(2000)->Arg(5000)->Arg(10000)->Iterations(1)->UseRealTime();

void paint(bool uniform) {
    HDC screen = GetDC(nullptr);
    for (int y = 0; y < 240; ++y) {
        for (int x = 0; x < 320; ++x) {
            const int n = y * 320 + x;
            SetPixel(screen, x, y, uniform ? RGB(0, 0, 0) : RGB(n & 0xFF, (n >> 8) & 0xFF, 7));
        }
    }
    ReleaseDC(nullptr, screen);
}

// "DI" 0, every slice and "DI" -1, as a host makes them.
void capture(benchmark::State& state, bool socket, bool uniform) {
    paint(uniform);
    Meter meter;
    auto host = connect(meter, socket);
    const std::string end = socket ? "\r\n" : "\r";
    const std::size_t lineEnd = socket ? 1 : 2;
    std::size_t compressed = 0;
    for (auto _ : state) {
        host->write("$DI 0" + end);
        auto sizes = host->readLine(5s);
        if (!sizes) break;
        compressed = std::stoul(sizes->substr(sizes->find(' ', 2)));
        const std::size_t slices = (compressed + 499) / 500;
        for (std::size_t k = 1; k <= slices; ++k) {
            host->write("$DI " + std::to_string(k) + end);
            host->readBytes(1 + 500 + 1 + lineEnd, 5s);
        }
        host->write("$DI -1" + end);
        host->readLine(5s);
    }
    state.counters["compressed bytes"] = static_cast<double>(compressed);
}

void BM_CaptureUniformSocket(benchmark::State& state) { capture(state, true, true); }
void BM_CaptureVariedSocket(benchmark::State& state) { capture(state, true, false); }
void BM_CaptureUniformTerminal(benchmark::State& state) { capture(state, false, true); }
void BM_CaptureVariedTerminal(benchmark::State& state) { capture(state, false, false); }
BENCHMARK(BM_CaptureUniformSocket)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CaptureVariedSocket)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CaptureUniformTerminal)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CaptureVariedTerminal)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

VELTRIX_BENCHMARK_MAIN();
