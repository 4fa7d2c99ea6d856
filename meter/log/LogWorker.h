#pragma once
// The body of the "CL" thread for one log: syncs the header, takes the batches from the queue,
// writes the first reading's lines, formats one line per logged reading, watches the free disk
// space, and publishes the status after every pass. Lives on the thread's stack.
//
// The lines of a batch reach the file (write(2)) in the pass that formats them, so a reading is on
// the disk about 100 ms after it was taken and a program that is killed loses no more than that;
// a batch of more than 10 000 lines is written in parts. The file is flushed to the device at
// most once a second, so a power loss costs about the last second while a flash card is not
// worn by a flush per batch. A write that fails keeps the whole lines that reached the file and
// ends the log; the statistics count exactly those lines.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "meter/core/MillisecondClock.h"
#include "meter/log/LogLines.h"
#include "meter/log/LogStatus.h"
#include "meter/log/LogWriterState.h"

class CChannelsLog;

class LogWorker {
public:
    explicit LogWorker(CChannelsLog& owner);
    void run();

private:
    void loop();
    // Looks at the disk's free space: running while it keeps the room a log keeps free, else the
    // end it makes. Once when the thread starts (for the display), then every 1001 passes.
    LogEnd checkDisk();
    // Throws the failure of a pulled-out card when the disk no longer answers: a pass notices it
    // also when it had no row to write (a long interval writes one rarely).
    void requireDisk() const;
    // The end of the stop condition of the log's stop mode.
    LogEnd limitEnd() const;
    bool limitReached() const { return m_end == LogEnd::durationReached || m_end == LogEnd::countReached; }
    LogEnd finalEnd();
    void processBatch();
    bool writeSampleLine(const HeadSample& sample);
    void writeFirstReadingLines(const HeadSample& sample);
    void writeLines();
    // The header the main thread wrote, to the device before any reading is counted.
    void syncHeader();
    void syncWhenDue();
    void updateStatus();
    void publishFinalStatus(std::int32_t error, LogEnd end);
    std::uint64_t elapsed();

    CChannelsLog& m_owner;
    MillisecondClock m_clock;
    std::vector<HeadSample> m_samples;
    LogWriterState m_state;
    bool m_firstReadingPending = true;
    std::int64_t m_firstReadingTime = 0;
    // The latest reading handed to the run: the head stamps readings by its own counter, which can
    // run a little ahead of the meter's clock.
    std::int64_t m_lastReadingTime = 0;
    LogEnd m_end = LogEnd::running;
    std::int32_t m_passCount = 0;
    std::wstring m_diskRoot;
    std::optional<std::uint64_t> m_freeBytes;
    LogLines m_lines;
    // Milliseconds of the last flush to the device, and whether lines were written since.
    std::uint64_t m_lastSyncMs = 0;
    bool m_unsynced = false;
};
