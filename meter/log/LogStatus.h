#pragma once
// The progress record of a log, published by the writer thread under its status lock and read as
// a copy by the main thread, and the words for how a log ends.

#include <cstdint>
#include <optional>
#include <string>

#include "meter/head/HeadReading.h"
#include "meter/statistics/StatisticsSnapshot.h"

// The free bytes below which the writer ends a log at its disk check: the room a log keeps free
// on its disk.
inline constexpr std::uint64_t logKeptFreeBytes = 20000000;

// What a caller of CChannelsLog::stop asks for. Every reason but `abandon` keeps the file; the
// reason says who ended a log that was still running.
namespace LogStopReason {
// The Stop key, a log that ended by itself, the program ending: the file stays.
inline constexpr std::int32_t keep = 1;
// A run left behind: its file goes.
inline constexpr std::int32_t abandon = 2;
// The head left or another one came: a log cannot outlive its head.
inline constexpr std::int32_t headLeft = 3;
// The host restarted the head, or the whole meter, or changed the measuring mode: the meter leaves
// the log's screen, and the run ends with what it logged.
inline constexpr std::int32_t hostRestartedHead = 4;
inline constexpr std::int32_t hostRestartedMeter = 5;
inline constexpr std::int32_t hostChangedMode = 6;
}  // namespace LogStopReason

// Why a log ended, as the "Log finished" box says it.
enum class LogEnd : std::int32_t {
    running = 0,
    // A stop call ended it (LogStopReason::keep: the Stop key).
    stopped,
    // The stop condition of its settings: after its duration, or at its number of readings.
    durationReached,
    countReached,
    // A write failed on a disk that is there; or the disk is gone (a write found it gone, or its
    // free space could not be read).
    diskFull,
    diskGone,
    // The disk check found less free space than a log keeps (logKeptFreeBytes).
    lowSpace,
    // The disk check found more free bytes than the disk holds: no figure of it is trusted.
    diskUntrusted,
    // LogStopReason::headLeft, hostRestartedHead, hostRestartedMeter and hostChangedMode.
    headLeft,
    hostRestartedHead,
    hostRestartedMeter,
    hostChangedMode,
    // The file could not be made (LogStatus::fileError says why), on a disk that is there and
    // not full.
    cannotCreate,
    // The disk was full when the log began: its file could not take its header, and no log was
    // made.
    diskFullAtStart,
};

struct LogStatus {
    // Set once the stop condition was reached, the disk filled, or a write failed.
    bool finished = false;
    std::int32_t percentDone = 0;
    // Seconds left of a log that stops after a duration.
    std::int32_t remaining = 0;
    // Microseconds since the first logged reading; 0 before it.
    std::uint64_t elapsed = 0;
    // The log's file; empty when no file was made.
    std::wstring filePath;
    // Of the values written to the file.
    StatisticsSnapshot statistics;
    // The reading of the last row the file holds, as written (a group's average where the log
    // averages); none before the first.
    std::optional<HeadReading> lastRow;
    // 1 after a failed file operation.
    std::int32_t error = 0;
    // Why the log ended; running while it runs.
    LogEnd end = LogEnd::running;
    // The system's error code of a file that could not be made (LogEnd::cannotCreate).
    std::uint32_t fileError = 0;
    // The bytes free on the log's disk at the writer's last look at it (when the thread started,
    // then at each disk check); none before it or when the disk could not say.
    std::optional<std::uint64_t> freeBytes;
};

// The writer's state beside its status: 0 idle, 1 logging.
struct LogStatusWithState {
    LogStatus status;
    std::int32_t state = 0;
};
