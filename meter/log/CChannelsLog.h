#pragma once
// The measurement log writer. Brain owns one and, on the main thread, starts and stops it and
// hands it every reading. Readings gather in a batch that a 100 ms timer hands to the writer's own
// thread "CL" through a queue; the thread applies the sampling rule, formats the lines, keeps the
// statistics of the logged values, watches the free disk space and publishes a progress record.
// The file is created and its header written on the main thread when the log starts; the thread
// makes the header durable (a flush to the device, which the main thread does not wait for)
// before it takes a batch, and writes each batch's lines as it formats them (LogWorker says how
// they survive a crash or a full disk); the statistics block is written again in place when the log
// stops, from the lines that reached the file, also when a write failed.
//
// While a log runs the thread alone touches the file, the statistics and the working settings;
// start prepares them before the thread exists and stop waits for the thread before touching them
// again. The status crosses threads under its lock.

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "meter/core/MessageQueue.h"
#include "meter/core/MillisecondClock.h"
#include "meter/core/TimerInterface.h"
#include "meter/head/HeadSample.h"
#include "meter/log/LogDescriptor.h"
#include "meter/log/LogFormat.h"
#include "meter/log/LogSettings.h"
#include "meter/log/LogStatus.h"
#include "meter/statistics/RunningStatistics.h"
#include "platform/kernel/Time.h"
#include "platform/kernel/UniqueHandle.h"

class LogWorker;

class CChannelsLog {
public:
    // A failed creation of the log file or a failed write to it.
    class FileWriteFailure : public std::runtime_error {
    public:
        explicit FileWriteFailure(DWORD error);
        DWORD error() const { return m_error; }
        // The disk the file was on is no longer there.
        bool diskGone() const;
        // How the failure ends a log: a full disk, or one that went.
        LogEnd end() const { return diskGone() ? LogEnd::diskGone : LogEnd::diskFull; }
        // How it ends a log whose file was being made: a disk that went, as ever; a full disk, on
        // which no log was made; any other failure is a file that could not be made, whatever the
        // disk's room.
        LogEnd endAtStart() const;

    private:
        DWORD m_error;
    };

    // One batch of readings on its way to the writer thread.
    using Message = std::vector<HeadSample>;

    // The 100 ms timer takes its id from `timers` now.
    explicit CChannelsLog(TimerInterface& timers);
    // Stops a log that still runs.
    ~CChannelsLog();
    CChannelsLog(const CChannelsLog&) = delete;
    CChannelsLog& operator=(const CChannelsLog&) = delete;

    // Creates the file, writes its header and starts the thread. False when a log runs already
    // (which goes on untouched) or the file could not be created or begun (the status then
    // carries the error).
    bool start(const LogDescriptor& descriptor, const LogSettings& settings,
               const LogFormat::StatisticsFormat& statisticsFormat);
    // Ends the thread and closes the file. LogStopReason::abandon discards the file; any other
    // reason keeps it and writes the final statistics of its lines into it (a disk that went keeps
    // the block of the start, and the status the error). The reason names the end of a log that
    // was still running (LogStopReason).
    void stop(std::int32_t reason);
    // While logging: adds a reading to the batch the next timer tick hands over.
    void addSample(const HeadSample& sample);
    bool isLogging() const { return m_state == logging; }
    LogStatusWithState status() const;
    // Test hook: every hand-over waits until the writer thread has written the batch (or has
    // ended), so the status read after a timer tick covers every reading handed over until then,
    // also when another timer falls due at the same moment of a manual clock.
    void setHandOverAwaited(bool awaited) { m_handOverAwaited = awaited; }

private:
    friend class LogWorker;
    enum State : std::int32_t { idle = 0, logging = 1 };

    bool begin(const LogDescriptor& descriptor, const LogSettings& settings,
               const LogFormat::StatisticsFormat& statisticsFormat);
    void createFile();
    void discardFile();
    bool prepareStopEvent();
    void startThread();
    void postPendingSamples();
    void rewriteStatistics();
    void publishStatus(const LogStatus& status);
    // The writer's last status; `runMicroseconds`, where a reading came, is the run's duration
    // from its first reading to its end, which the statistics block gives too.
    void publishFinalStatus(const LogStatus& status, std::optional<std::uint64_t> runMicroseconds);
    // The writer thread's account of its passes, for the awaited hand-over.
    void passDone(bool lastPass);
    void awaitWriter();
    // The status of a log that begins, or that could not (`failure`).
    LogStatus startStatus(const FileWriteFailure* failure) const;
    // The writer knows only that it was asked to stop; the reason says who asked.
    void nameTheStop(std::int32_t reason);
    // The rewrite of the statistics failed: the file lacks them, whatever ended the log.
    void noteFailedRewrite(const FileWriteFailure& failure);
    std::uint64_t microsecondsSinceStart();
    // The duration the block gives: the run's, as the final status gives it; for a log that had
    // no reading, from its start to now.
    std::uint64_t blockDuration();
    static DWORD threadMain(LPVOID self);
    static void writeText(HANDLE file, const std::string& text);

    std::wstring m_filePath;
    State m_state = idle;
    LogDescriptor m_descriptor;
    LogSettings m_settings;
    LogFormat::StatisticsFormat m_statisticsFormat;
    platform::UniqueHandle<> m_file;
    platform::UniqueHandle<> m_stopEvent;
    std::optional<MessageQueue<Message>> m_queue;
    std::unique_ptr<Message> m_pending;
    // The most readings a batch has held: what the next batch reserves.
    std::size_t m_batchCapacity = 0;
    platform::UniqueHandle<> m_thread;
    RunningStatistics m_statistics;
    mutable std::mutex m_statusLock;
    LogStatus m_status;
    std::optional<std::uint64_t> m_runMicroseconds;
    MillisecondClock m_clock;
    std::uint64_t m_startClock = 0;
    SYSTEMTIME m_startLocalTime{};
    std::string m_columnTitle;
    Timer m_timer;
    bool m_handOverAwaited = false;
    std::mutex m_passLock;
    std::condition_variable m_passChanged;
    std::uint64_t m_batchesHandedOver = 0;
    std::uint64_t m_passesDone = 0;
    bool m_writerEnded = false;
};
