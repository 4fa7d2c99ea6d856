#include "meter/log/CChannelsLog.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "meter/core/LogFileKeywords.h"
#include "meter/core/ThreadEnvelope.h"
#include "meter/log/LogWorker.h"
#include "platform/files/FileApi.h"
#include "platform/kernel/Format.h"
#include "platform/kernel/Kernel.h"

namespace {

constexpr std::uint32_t batchPeriodMs = 100;
// Enough for any header: the statistics block is always found within it.
constexpr DWORD headerSearchLimit = 1 << 20;

}  // namespace

CChannelsLog::FileWriteFailure::FileWriteFailure(DWORD error)
    : std::runtime_error(platform::kernel::formatA("log file write failed (%u)", error)),
      m_error(error) {}

bool CChannelsLog::FileWriteFailure::diskGone() const {
    // The open file finds its disk gone; a file opened again finds no folder to hold it.
    return m_error == ERROR_DEVICE_NOT_CONNECTED || m_error == ERROR_PATH_NOT_FOUND;
}

LogEnd CChannelsLog::FileWriteFailure::endAtStart() const {
    if (diskGone()) return LogEnd::diskGone;
    return m_error == ERROR_DISK_FULL ? LogEnd::diskFullAtStart : LogEnd::cannotCreate;
}

CChannelsLog::CChannelsLog(TimerInterface& timers) : m_timer(timers) {}

CChannelsLog::~CChannelsLog() { stop(LogStopReason::keep); }

bool CChannelsLog::start(const LogDescriptor& descriptor, const LogSettings& settings,
                         const LogFormat::StatisticsFormat& statisticsFormat) {
    if (m_state == logging) {
        return false;
    }
    try {
        if (!begin(descriptor, settings, statisticsFormat)) {
            return false;
        }
    } catch (const FileWriteFailure& failure) {
        // A file that was created but could not be begun is not left behind.
        discardFile();
        publishStatus(startStatus(&failure));
        return false;
    }
    startThread();
    publishStatus(startStatus(nullptr));
    m_state = logging;
    return true;
}

bool CChannelsLog::begin(const LogDescriptor& descriptor, const LogSettings& settings,
                         const LogFormat::StatisticsFormat& statisticsFormat) {
    m_startClock = m_clock.microseconds();
    m_statisticsFormat = statisticsFormat;
    m_filePath = descriptor.filePath;
    createFile();
    m_statistics.reset();
    {
        std::lock_guard lock(m_statusLock);
        m_runMicroseconds.reset();
    }
    m_descriptor = descriptor;
    m_settings = settings;
    GetLocalTime(&m_startLocalTime);
    writeText(m_file.get(),
              LogFormat::toFileText(descriptor.header) +
                  LogFormat::statisticsSection(m_statisticsFormat, m_statistics.snapshot(), 0));
    m_columnTitle = LogFormat::columnTitleLine(descriptor);
    if (!prepareStopEvent()) {
        discardFile();
        return false;
    }
    m_queue.reset();
    m_queue.emplace();
    {
        std::lock_guard lock(m_passLock);
        m_batchesHandedOver = 0;
        m_passesDone = 0;
        m_writerEnded = false;
    }
    m_timer.start([this] { postPendingSamples(); }, batchPeriodMs, true, false);
    return true;
}

// A new file only: a name already held by anything (a file, a folder, a link, also one that leads
// nowhere) is never followed, emptied or replaced. The name was chosen free; one taken since
// fails the start with its reason.
void CChannelsLog::createFile() {
    m_file.reset(CreateFileW(m_filePath.c_str(), GENERIC_WRITE, FILE_SHARE_WRITE, nullptr,
                             CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!m_file) {
        m_file.release();
        throw FileWriteFailure(GetLastError());
    }
}

void CChannelsLog::discardFile() {
    if (m_file) {
        m_file.reset();
        DeleteFileW(m_filePath.c_str());
    }
    m_file.release();
}

bool CChannelsLog::prepareStopEvent() {
    if (!m_stopEvent) {
        m_stopEvent.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        return static_cast<bool>(m_stopEvent);
    }
    ResetEvent(m_stopEvent.get());
    return true;
}

void CChannelsLog::startThread() {
    m_thread.reset(CreateThread(nullptr, 0, &CChannelsLog::threadMain, this, 0, nullptr));
    CeSetThreadPriority(m_thread.get(), THREAD_PRIORITY_ABOVE_NORMAL);
}

DWORD CChannelsLog::threadMain(LPVOID self) {
    return runThreadEnvelope(L"CL", [self] {
        LogWorker(*static_cast<CChannelsLog*>(self)).run();
        return DWORD{0};
    });
}

// A start that failed left no file (start discards what it made) and logged no reading: its
// status names neither, whatever the log before it had.
LogStatus CChannelsLog::startStatus(const FileWriteFailure* failure) const {
    LogStatus status;
    status.remaining = failure == nullptr ? m_settings.durationSeconds : 0;
    if (failure == nullptr) {
        status.filePath = m_filePath;
        status.statistics = m_statistics.snapshot();
    }
    status.error = failure == nullptr ? 0 : 1;
    status.end = failure == nullptr ? LogEnd::running : failure->endAtStart();
    status.fileError = failure == nullptr ? ERROR_SUCCESS : failure->error();
    return status;
}

void CChannelsLog::addSample(const HeadSample& sample) {
    if (m_state != logging) {
        return;
    }
    if (!m_pending) {
        m_pending = std::make_unique<Message>();
        // Room for as many readings as the largest batch so far, so that a batch does not grow
        // (and move its readings) again and again while a fast head fills it.
        m_pending->reserve(m_batchCapacity);
    }
    m_pending->push_back(sample);
}

void CChannelsLog::postPendingSamples() {
    if (m_pending) m_batchCapacity = std::max(m_batchCapacity, m_pending->size());
    // An empty tick still wakes the thread: its progress and disk checks run once per batch.
    m_queue->putMessage(std::move(m_pending));
    {
        std::lock_guard lock(m_passLock);
        ++m_batchesHandedOver;
    }
    if (m_handOverAwaited) awaitWriter();
}

void CChannelsLog::awaitWriter() {
    std::unique_lock lock(m_passLock);
    m_passChanged.wait(lock, [this] { return m_writerEnded || m_passesDone >= m_batchesHandedOver; });
}

void CChannelsLog::passDone(bool lastPass) {
    {
        std::lock_guard lock(m_passLock);
        ++m_passesDone;
        m_writerEnded = m_writerEnded || lastPass;
    }
    m_passChanged.notify_all();
}

void CChannelsLog::stop(std::int32_t reason) {
    if (m_state == idle) {
        return;
    }
    m_state = idle;
    // Let the writer finish quickly; the main thread waits for it.
    CeSetThreadPriority(m_thread.get(), THREAD_PRIORITY_TIME_CRITICAL);
    SetEvent(m_stopEvent.get());
    WaitForSingleObject(m_thread.get(), INFINITE);
    m_thread.reset();
    m_timer.stop();
    m_queue.reset();
    m_pending.reset();
    if (reason == LogStopReason::abandon) {
        // An abandoned run's file goes: nothing of it need reach the disk first.
        m_file.reset();
        DeleteFileW(m_filePath.c_str());
        return;
    }
    nameTheStop(reason);
    FlushFileBuffers(m_file.get());
    m_file.reset();
    // Also after a failed write: the block then says what the lines that reached the file say.
    try {
        rewriteStatistics();
    } catch (const FileWriteFailure& failure) {
        noteFailedRewrite(failure);
    }
}

void CChannelsLog::nameTheStop(std::int32_t reason) {
    // The stops that come from outside the run, with the end each names.
    static constexpr std::pair<std::int32_t, LogEnd> outsideEnds[] = {
        {LogStopReason::headLeft, LogEnd::headLeft},
        {LogStopReason::hostRestartedHead, LogEnd::hostRestartedHead},
        {LogStopReason::hostRestartedMeter, LogEnd::hostRestartedMeter},
        {LogStopReason::hostChangedMode, LogEnd::hostChangedMode},
    };
    const auto* named = std::find_if(std::begin(outsideEnds), std::end(outsideEnds),
                                     [&](const auto& entry) { return entry.first == reason; });
    if (named == std::end(outsideEnds)) {
        return;
    }
    std::lock_guard lock(m_statusLock);
    // A log that had ended by itself before keeps its own end.
    if (m_status.end == LogEnd::stopped) {
        m_status.end = named->second;
    }
}

void CChannelsLog::noteFailedRewrite(const FileWriteFailure& failure) {
    std::lock_guard lock(m_statusLock);
    m_status.error = 1;
    // A disk found gone earlier stays gone.
    m_status.end = m_status.end == LogEnd::diskGone ? LogEnd::diskGone : failure.end();
}

void CChannelsLog::rewriteStatistics() {
    platform::UniqueHandle<> file(CreateFileW(m_filePath.c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                              nullptr));
    if (!file) {
        file.release();
        throw FileWriteFailure(GetLastError());
    }
    // The block lies in the first lines: read until the separator that closes it.
    std::string text;
    const std::string separator = std::string(";") + LogFileKeywords::separator;
    char chunk[4096];
    DWORD read = 0;
    while (text.find(separator) == std::string::npos && text.size() < headerSearchLimit &&
           ReadFile(file.get(), chunk, sizeof chunk, &read, nullptr) && read != 0) {
        text.append(chunk, read);
    }
    const auto place = LogFormat::findStatisticsBlock(text);
    const std::string block =
        LogFormat::statisticsBlock(m_statisticsFormat, m_statistics.snapshot(), blockDuration());
    // A block of another length would overwrite the separator or the readings: keep the old one.
    if (!place || place->end - place->begin != block.size()) {
        return;
    }
    if (SetFilePointer(file.get(), static_cast<LONG>(place->begin), nullptr, FILE_BEGIN) ==
        INVALID_SET_FILE_POINTER) {
        throw FileWriteFailure(GetLastError());
    }
    writeText(file.get(), block);
    FlushFileBuffers(file.get());
}

std::uint64_t CChannelsLog::microsecondsSinceStart() {
    return m_clock.microseconds() - m_startClock;
}

std::uint64_t CChannelsLog::blockDuration() {
    std::lock_guard lock(m_statusLock);
    return m_runMicroseconds ? *m_runMicroseconds : microsecondsSinceStart();
}

void CChannelsLog::writeText(HANDLE file, const std::string& text) {
    DWORD written = 0;
    if (!WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) ||
        written != text.size()) {
        throw FileWriteFailure(GetLastError());
    }
}

void CChannelsLog::publishStatus(const LogStatus& status) {
    std::lock_guard lock(m_statusLock);
    m_status = status;
}

void CChannelsLog::publishFinalStatus(const LogStatus& status,
                                      std::optional<std::uint64_t> runMicroseconds) {
    std::lock_guard lock(m_statusLock);
    m_status = status;
    m_runMicroseconds = runMicroseconds;
}

LogStatusWithState CChannelsLog::status() const {
    std::lock_guard lock(m_statusLock);
    return LogStatusWithState{m_status, m_state};
}
