#pragma once
// The body of the "CL" thread for one log: takes the batches from the queue, writes the first
// reading's lines, formats one line per logged reading into a buffer written every 10 000 lines,
// watches the free disk space, and publishes the status after every pass. Lives on the thread's
// stack.

#include <cstdint>
#include <string>
#include <vector>

#include "meter/core/MillisecondClock.h"
#include "meter/log/LogWriterState.h"

class CChannelsLog;

class LogWorker {
public:
    explicit LogWorker(CChannelsLog& owner);
    void run();

private:
    enum End { running = 0, stopConditionReached = 1, stopRequested = 2 };

    void loop();
    // Whether the disk still has room; checked once every 1001 passes.
    bool diskHasRoom();
    void processBatch();
    bool writeSampleLine(const HeadSample& sample);
    void writeFirstReadingLines(const HeadSample& sample);
    void writeBuffer();
    void updateStatus();
    void publishFinalStatus(std::int32_t error);
    std::uint64_t elapsed();

    CChannelsLog& m_owner;
    MillisecondClock m_clock;
    std::vector<HeadSample> m_samples;
    LogWriterState m_state;
    bool m_firstReadingPending = true;
    std::int64_t m_firstReadingTime = 0;
    End m_end = running;
    std::int32_t m_lineCount = 0;
    std::int32_t m_passCount = 0;
    std::wstring m_diskRoot;
    std::string m_buffer;
};
