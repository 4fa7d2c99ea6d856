#include "meter/log/LogWorker.h"

#include <algorithm>

#include "meter/log/CChannelsLog.h"
#include "meter/log/LogFileAppend.h"
#include "meter/log/LogFiles.h"
#include "platform/files/FileApi.h"
#include "platform/kernel/Kernel.h"

namespace {

// About 100 s of logging at one pass per 100 ms batch.
constexpr std::int32_t passesPerDiskCheck = 1001;
constexpr std::size_t linesPerWrite = 10000;
constexpr std::uint64_t syncPeriodMs = 1000;

bool onlyBlanks(const std::string& text, std::size_t from) {
    return text.find_first_not_of(" \t", from) == std::string::npos;
}

}  // namespace

LogWorker::LogWorker(CChannelsLog& owner)
    : m_owner(owner),
      m_state(owner.m_settings, owner.m_descriptor.functionColumn),
      m_lastSyncMs(m_clock.milliseconds()) {}

void LogWorker::run() {
    try {
        syncHeader();
        // The free space watched is that of the disk the file lies on.
        m_diskRoot = LogFiles::diskOf(m_owner.m_filePath);
        // A first look, for the display: the log ends only at the checks of the loop.
        checkDisk();
        loop();
        writeLines();
        publishFinalStatus(0, finalEnd());
    } catch (const CChannelsLog::FileWriteFailure& failure) {
        publishFinalStatus(1, failure.end());
    }
    m_owner.passDone(true);
}

void LogWorker::loop() {
    const HANDLE handles[] = {m_owner.m_stopEvent.get(), m_owner.m_queue->readHandle()};
    while (m_end == LogEnd::running) {
        if (WaitForMultipleObjects(2, handles, FALSE, INFINITE) == WAIT_OBJECT_0) {
            // The batch that may be waiting is still written in this pass.
            m_end = LogEnd::stopped;
        }
        m_samples.clear();
        if (auto batch = m_owner.m_queue->getMessage()) {
            m_samples = std::move(*batch);
        }
        processBatch();
        writeLines();
        syncWhenDue();
        updateStatus();
        requireDisk();
        if (m_end == LogEnd::running && ++m_passCount >= passesPerDiskCheck) {
            m_passCount = 0;
            m_end = checkDisk();
            if (m_end != LogEnd::running) break;
        }
        m_owner.passDone(false);
    }
}

LogEnd LogWorker::checkDisk() {
    ULARGE_INTEGER available{}, total{}, free{};
    m_freeBytes.reset();
    // A disk that cannot say its free space has gone from its slot.
    if (!GetDiskFreeSpaceExW(m_diskRoot.c_str(), &available, &total, &free)) {
        return LogEnd::diskGone;
    }
    // A disk that reports more room than it has is not trusted either.
    if (available.QuadPart > total.QuadPart) {
        return LogEnd::diskUntrusted;
    }
    m_freeBytes = available.QuadPart;
    // The pass has written its lines already: what is left must hold the next ones.
    return available.QuadPart < logKeptFreeBytes ? LogEnd::lowSpace : LogEnd::running;
}

void LogWorker::requireDisk() const {
    ULARGE_INTEGER available{}, total{}, free{};
    if (!GetDiskFreeSpaceExW(m_diskRoot.c_str(), &available, &total, &free)) {
        throw CChannelsLog::FileWriteFailure(ERROR_DEVICE_NOT_CONNECTED);
    }
}

LogEnd LogWorker::limitEnd() const {
    return m_owner.m_settings.stopMode == 1 ? LogEnd::durationReached : LogEnd::countReached;
}

LogEnd LogWorker::finalEnd() {
    // A log that runs for a duration is done once its share of the time is: the tick stops it
    // then also when no reading came to meet its stop condition.
    if (m_end == LogEnd::stopped && m_state.percentDone() >= 100) {
        return limitEnd();
    }
    return m_end;
}

void LogWorker::processBatch() {
    for (const HeadSample& sample : m_samples) {
        if (m_firstReadingPending) {
            writeFirstReadingLines(sample);
        }
        if (!writeSampleLine(sample)) {
            break;
        }
    }
}

void LogWorker::writeFirstReadingLines(const HeadSample& sample) {
    m_firstReadingTime = sample.time;
    SYSTEMTIME now{};
    GetLocalTime(&now);
    const auto afterStart =
        sample.time - static_cast<std::int64_t>(m_owner.m_startClock);
    const std::string lines =
        LogFormat::firstSampleLine(m_owner.m_startLocalTime, afterStart, now) +
        m_owner.m_columnTitle;
    const auto result = LogFileAppend::appendWholeLines(m_owner.m_file.get(), lines);
    if (result.error != ERROR_SUCCESS) {
        throw CChannelsLog::FileWriteFailure(result.error);
    }
    FlushFileBuffers(m_owner.m_file.get());
    m_firstReadingPending = false;
}

bool LogWorker::writeSampleLine(const HeadSample& sample) {
    m_lastReadingTime = std::max(m_lastReadingTime, sample.time);
    std::string& line = m_lines.text();
    const std::int64_t sinceFirst = sample.time - m_firstReadingTime;
    LogFormat::appendTimeColumn(line, sinceFirst > 0 ? static_cast<std::uint64_t>(sinceFirst) : 0);
    line += '\t';
    const std::size_t cellsStart = line.size();
    HeadSample copy = sample;
    if (m_state.appendSample(copy, m_firstReadingTime, line)) {
        m_end = limitEnd();
    }
    if (onlyBlanks(line, cellsStart)) {
        m_lines.dropOpenLine();
    } else {
        m_lines.closeLine(copy);
        if (m_lines.count() >= linesPerWrite)
            writeLines();
    }
    return !limitReached();
}

void LogWorker::writeLines() {
    if (m_lines.empty())
        return;
    const auto result = LogFileAppend::appendWholeLines(
        m_owner.m_file.get(), std::string_view(m_lines.text()).substr(0, m_lines.wholeBytes()));
    m_lines.written(result.kept, m_owner.m_statistics);
    m_unsynced = true;
    if (result.error != ERROR_SUCCESS) {
        throw CChannelsLog::FileWriteFailure(result.error);
    }
}

void LogWorker::syncHeader() {
    if (!FlushFileBuffers(m_owner.m_file.get())) {
        throw CChannelsLog::FileWriteFailure(GetLastError());
    }
}

void LogWorker::syncWhenDue() {
    const std::uint64_t now = m_clock.milliseconds();
    if (!m_unsynced || now - m_lastSyncMs < syncPeriodMs)
        return;
    if (!FlushFileBuffers(m_owner.m_file.get())) {
        throw CChannelsLog::FileWriteFailure(GetLastError());
    }
    m_lastSyncMs = now;
    m_unsynced = false;
}

std::uint64_t LogWorker::elapsed() {
    if (m_firstReadingPending) return 0;
    // The run lasted at least until the latest reading it took, whichever clock is ahead: the
    // block, the final status and the limit the box names then give one figure.
    const std::int64_t now = std::max(static_cast<std::int64_t>(m_clock.microseconds()), m_lastReadingTime);
    const std::int64_t since = now - m_firstReadingTime;
    return since > 0 ? static_cast<std::uint64_t>(since) : 0;
}

void LogWorker::updateStatus() {
    const auto now = static_cast<std::int64_t>(m_clock.microseconds());
    m_state.computePercent(now, m_firstReadingTime);
    LogStatus status;
    status.percentDone = m_state.percentDone();
    if (status.percentDone >= 100) {
        status.percentDone = 100;
        status.finished = true;
        status.remaining = 0;
    } else {
        status.remaining = m_owner.m_settings.durationSeconds -
                           static_cast<std::int32_t>(elapsed() / 1000000);
    }
    status.elapsed = elapsed();
    status.filePath = m_owner.m_filePath;
    status.statistics = m_owner.m_statistics.snapshot();
    status.lastRow = m_lines.lastWritten();
    status.freeBytes = m_freeBytes;
    m_owner.publishStatus(status);
}

void LogWorker::publishFinalStatus(std::int32_t error, LogEnd end) {
    LogStatus status;
    status.finished = true;
    status.percentDone = 100;
    status.elapsed = elapsed();
    status.filePath = m_owner.m_filePath;
    status.statistics = m_owner.m_statistics.snapshot();
    status.lastRow = m_lines.lastWritten();
    status.error = error;
    status.end = end;
    status.freeBytes = m_freeBytes;
    m_owner.publishFinalStatus(status, m_firstReadingPending ? std::nullopt
                                                             : std::optional(status.elapsed));
}
