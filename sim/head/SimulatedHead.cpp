/*
 * Plays the head behind its stream driver: ioControl takes the meter's calls, answer sends a
 * command to the loader or the application, and produceStreamBlock queues readings that readStream
 * later hands out. One mutex guards this state, and the private helpers expect it to be held.
 * Events gather in m_pendingEvents until "GE" fetches them and show as "#" instead of "@" at the
 * front of replies and blocks. Whatever changes the queues, the notice or the power must end with
 * updateSignal, because the meter waits on that signal. Disk writes and the answering delay happen
 * after the lock is released.
 */
#include "sim/head/SimulatedHead.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <utility>

#include "platform/kernel/Clock.h"
#include "platform/kernel/Devices.h"
#include "platform/kernel/Format.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/Threads.h"
#include "sim/head/HeadEvents.h"

using platform::kernel::formatA;

namespace sim::head {

namespace {

constexpr DWORD setStreamingCode = CTL_CODE(40000, 3000, METHOD_BUFFERED, FILE_ANY_ACCESS);
constexpr DWORD streamReadyEventCode = CTL_CODE(40000, 3001, METHOD_BUFFERED, FILE_ANY_ACCESS);
constexpr DWORD transactionCode = CTL_CODE(40000, 3002, METHOD_BUFFERED, FILE_ANY_ACCESS);
constexpr DWORD readStreamCode = CTL_CODE(40000, 3003, METHOD_BUFFERED, FILE_ANY_ACCESS);

// The driver's buffer: readings that nobody reads are dropped from the oldest on.
constexpr std::size_t maxQueuedLines = 256;

// The version a new head runs until setFirmwareVersion or an upgrade replaces it.
constexpr int applicationVersion = 123;

std::uint64_t nowMs() {
    return platform::kernel::clockSource().nowMs();
}

// Takes off every trailing CR and LF, so "GE\r\n" compares equal to "GE". The loader gets its text
// without this step.
std::string withoutLineEnd(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    return text;
}

}  // namespace

SimulatedHead::SimulatedHead(HeadProfile profile, HeadTimings timings)
    : m_readySignal(std::make_shared<platform::kernel::StateWaitable>()),
      m_timings(timings),
      m_application(std::move(profile), applicationVersion) {
    // The zeroing and the loader keep their own durations, so setTimings has to pass them on
    // again.
    m_application.zeroing().setDuration(m_timings.zeroingMs);
    m_loader.setEraseMs(m_timings.eraseMs);
}

BOOL SimulatedHead::ioControl(DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize,
                              DWORD* bytesReturned) {
    switch (code) {
        case setStreamingCode:
            return setStreamingCall(in, inSize);
        case streamReadyEventCode:
            return streamReadyEvent(out, outSize, bytesReturned);
        case transactionCode:
            return transaction(in, inSize, out, outSize, bytesReturned);
        case readStreamCode:
            return readStream(out, outSize, bytesReturned);
        default:
            SetLastError(ERROR_NOT_SUPPORTED);
            return FALSE;
    }
}

// Handed out whatever the power: the meter asks for it before it switches the head on. Each
// call opens a handle of its own, which the caller closes.
BOOL SimulatedHead::streamReadyEvent(void* out, DWORD outSize, DWORD* bytesReturned) {
    if (out == nullptr || outSize < sizeof(HANDLE)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    // Made after the buffer check, so that a refused call leaves no open handle behind.
    HANDLE handle = platform::kernel::makeHandle(m_readySignal);
    std::memcpy(out, &handle, sizeof handle);
    *bytesReturned = sizeof handle;
    return TRUE;
}

BOOL SimulatedHead::setStreamingCall(const void* in, DWORD inSize) {
    if (in == nullptr || inSize < sizeof(std::uint32_t)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::uint32_t value = 0;
    std::memcpy(&value, in, sizeof value);
    std::lock_guard lock(m_mutex);
    HeadCall call{HeadCall::Kind::setStreaming, {}, value, false};
    if (!responsive()) {
        return fail(call);
    }
    m_streaming = value != 0;
    // Besides keeping the call, this wakes awaitStreaming. Lines already queued stay readable
    // after streaming is switched off.
    record(call);
    updateSignal();
    return TRUE;
}

BOOL SimulatedHead::transaction(const void* in, DWORD inSize, void* out, DWORD outSize,
                                DWORD* bytesReturned) {
    // A null input becomes an empty command, which answer meets with "?NO DOLLAR".
    std::string command(static_cast<const char*>(in), in == nullptr ? 0 : inSize);
    std::string reply;
    std::uint32_t delayMs = 0;
    std::optional<KeptOnDisk<HeadFlash>::Change> flash;
    std::optional<KeptOnDisk<int>::Change> version;
    {
        std::unique_lock lock(m_mutex);
        HeadCall call{HeadCall::Kind::transaction, command, 0, false};
        if (!responsive()) {
            return fail(call);
        }
        // A failed transaction returns FALSE and its command is not carried out; the counter falls
        // by one each time until calls succeed again.
        if (m_faults.failedTransactions > 0) {
            --m_faults.failedTransactions;
            return fail(call);
        }
        // Recorded before the hold, so that a test can await the call, act while it is stuck, and
        // then release it.
        record(call);
        // The wait gives up the lock, so streaming and the test's controls go on while a command
        // is held.
        m_released.wait(lock, [&] { return !m_holding; });
        // A dropped reply looks like success with no bytes. The command is not carried out here
        // either.
        if (m_faults.droppedReplies > 0) {
            --m_faults.droppedReplies;
            *bytesReturned = 0;
            return TRUE;
        }
        // Comparing the change counts before and after answer tells whether this command saved
        // anything; the lock keeps other commands out in between.
        const std::uint64_t saves = m_flashKept.changes();
        const std::uint64_t versions = m_versionKept.changes();
        reply = answer(command, delayMs);
        delayMs += m_timings.commandDelayMs;
        // The value is copied under the lock, so that it belongs to its number. If two threads
        // carry changes 5 and 6 and 6 is written first, keep drops 5.
        if (m_flashKept.changes() != saves) {
            flash = m_flashKept.change(m_application.flash());
        }
        if (m_versionKept.changes() != versions) {
            version = m_versionKept.change(m_application.firmwareVersion());
        }
    }
    // Written with the lock released, so that the stream and the other commands never wait for
    // the disk.
    if (flash) {
        m_flashKept.keep(*flash);
    }
    if (version) {
        m_versionKept.keep(*version);
    }
    // The head takes its time without holding up the stream or the test's controls.
    if (delayMs > 0) {
        Sleep(delayMs);
    }
    // A reply longer than the caller's buffer is cut without an error.
    DWORD size = std::min(static_cast<DWORD>(reply.size()), outSize);
    std::memcpy(out, reply.data(), size);
    *bytesReturned = size;
    return TRUE;
}

// Builds the marked reply to one command, with the lock held. The order decides what the marker
// shows: events waiting for this command are raised before it runs, those it raises itself only
// after the marker is chosen. A command without "$" and a replaced reply reach neither loader nor
// application and leave the waiting events alone.
std::string SimulatedHead::answer(const std::string& command, std::uint32_t& delayMs) {
    std::string reply;
    unsigned raised = 0;
    bool eventFetch = false;
    if (command.empty() || command.front() != '$') {
        reply = "?NO DOLLAR";
    } else if (m_faults.replacedReplies > 0) {
        --m_faults.replacedReplies;
        reply = m_faults.replacement;
    } else {
        // Emptied as it is raised, so the events come once. If the command is "GE", it already
        // fetches them.
        raise(std::exchange(m_eventsAtNextCommand, 0u));
        std::string body = command.substr(1);
        if (m_inLoader) {
            if (m_faults.failedLoaderReplies > 0) {
                --m_faults.failedLoaderReplies;
                reply = "?LOADER ERROR";
            } else {
                LoaderOutcome outcome = m_loader.execute(body);
                reply = outcome.reply;
                delayMs = outcome.delayMs;
                if (outcome.restartApplication) {
                    restartApplication();
                }
            }
        } else if (withoutLineEnd(body) == "GE") {
            // Fetching clears the events before the marker is chosen: with 5 pending and no
            // persistent marker, the reply is "@* 5" and a line end.
            reply = formatA("* %X", m_pendingEvents);
            m_pendingEvents = 0;
            m_eventNotice = false;
            eventFetch = true;
        } else {
            CommandOutcome outcome = m_application.execute(withoutLineEnd(body), nowMs());
            reply = outcome.reply;
            raised = outcome.events;
            // This reply still comes from the application; the loader answers from the next
            // command on.
            if (outcome.enterLoader) {
                m_inLoader = true;
            }
            if (outcome.flashChanged) {
                // Only counts the change; transaction sees the new count and hands the flash over
                // once the lock is free.
                m_flashKept.changed();
            }
        }
    }
    bool marked = m_pendingEvents != 0 || (eventFetch && m_faults.persistentEventMarker);
    // Events a command raises show from the next reply or block on.
    raise(raised);
    updateSignal();
    return (marked ? '#' : '@') + reply + "\r\n";
}

BOOL SimulatedHead::readStream(void* out, DWORD outSize, DWORD* bytesReturned) {
    std::lock_guard lock(m_mutex);
    // Counts failed reads as well.
    ++m_streamReads;
    HeadCall call{HeadCall::Kind::streamRead, {}, 0, false};
    if (!responsive()) {
        return fail(call);
    }
    if (m_faults.failedStreamReads > 0) {
        --m_faults.failedStreamReads;
        return fail(call);
    }
    std::string block;
    // Raw blocks go ahead of the readings and carry just the bytes they were queued with, no
    // marker added.
    if (!m_rawBlocks.empty()) {
        block = std::move(m_rawBlocks.front());
        m_rawBlocks.pop_front();
    } else if (!m_lines.empty() || m_eventNotice) {
        block = m_pendingEvents != 0 ? "#" : "@";
        // The marker counts towards the size. With room for 1024 bytes and lines of 100, ten lines
        // make 1001 bytes; an eleventh would make 1101 and waits for the next read.
        while (!m_lines.empty() && block.size() + m_lines.front().size() <= outSize) {
            block += m_lines.front();
            m_lines.pop_front();
        }
        // One block is enough to announce events, if need be the marker alone. The events
        // themselves stay pending, so later blocks still start with "#" until "GE" fetches them.
        m_eventNotice = false;
    }
    DWORD size = std::min(static_cast<DWORD>(block.size()), outSize);
    std::memcpy(out, block.data(), size);
    *bytesReturned = size;
    call.data = block.substr(0, size);
    record(call);
    updateSignal();
    return TRUE;
}

void SimulatedHead::setPowered(bool on) {
    std::lock_guard lock(m_mutex);
    // A repeated state must change nothing: a second "on" would restart a running application.
    if (m_powered == on) {
        return;
    }
    m_powered = on;
    // Waiters woken here cannot look before the lock is released, so awaitStreaming finds the flag
    // cleared below.
    record({HeadCall::Kind::power, {}, on ? 1u : 0u, false});
    if (on) {
        // A head whose application is damaged comes up in its loader. No event is raised: the
        // meter would take it for a new sensor and restart its head again.
        m_inLoader = !m_loader.applicationValid();
        m_application.restart();
    } else {
        // Streaming, queued data and events are lost with the power. Profile, injected faults and
        // firmware version stay.
        m_streaming = false;
        m_lines.clear();
        m_rawBlocks.clear();
        m_pendingEvents = 0;
        m_eventsAtNextCommand = 0;
        m_eventNotice = false;
    }
    updateSignal();
}

bool SimulatedHead::powered() const {
    std::lock_guard lock(m_mutex);
    return m_powered;
}

void SimulatedHead::setProfile(HeadProfile profile) {
    std::lock_guard lock(m_mutex);
    // Raises no event, unlike plugIn, so the meter is not told of a sensor change.
    m_application.plugIn(std::move(profile));
}

void SimulatedHead::plugIn(HeadProfile profile) {
    std::lock_guard lock(m_mutex);
    m_application.plugIn(std::move(profile));
    raise(events::sensorChanged);
    updateSignal();
}

HeadProfile SimulatedHead::profile() const {
    std::lock_guard lock(m_mutex);
    return m_application.profile();
}

void SimulatedHead::setValues(ValueSequence values) {
    std::lock_guard lock(m_mutex);
    m_application.setValues(std::move(values));
}

void SimulatedHead::setZeroingOutcome(bool succeeds) {
    std::lock_guard lock(m_mutex);
    m_application.zeroing().setOutcome(succeeds);
}

void SimulatedHead::setTimings(const HeadTimings& timings) {
    std::lock_guard lock(m_mutex);
    m_timings = timings;
    m_application.zeroing().setDuration(timings.zeroingMs);
    m_loader.setEraseMs(timings.eraseMs);
}

HeadTimings SimulatedHead::timings() const {
    std::lock_guard lock(m_mutex);
    return m_timings;
}

void SimulatedHead::startInLoader() {
    std::lock_guard lock(m_mutex);
    // The loader flag alone would not last: setPowered works it out again from the application's
    // validity at switch-on.
    m_loader.invalidateApplication();
    m_inLoader = true;
}

void SimulatedHead::setUpgradeVersion(UpgradeVersion version) {
    std::lock_guard lock(m_mutex);
    // restartApplication calls this function with the lock held, so it must not call back into the
    // head.
    m_upgradeVersion = std::move(version);
}

void SimulatedHead::setUpgradeVersion(int version) {
    setUpgradeVersion([version] { return std::optional<int>(version); });
}

bool SimulatedHead::inLoader() const {
    std::lock_guard lock(m_mutex);
    return m_inLoader;
}

void SimulatedHead::setFirmwareVersion(int version) {
    std::optional<KeptOnDisk<int>::Change> changed;
    {
        std::lock_guard lock(m_mutex);
        const std::uint64_t versions = m_versionKept.changes();
        changeFirmwareVersion(version);
        // As in transaction, the change is numbered under the lock and given to its observer after
        // it. Setting the present version again gives no change and no write.
        if (m_versionKept.changes() != versions) {
            changed = m_versionKept.change(version);
        }
    }
    if (changed) {
        m_versionKept.keep(*changed);
    }
}

void SimulatedHead::onFirmwareVersionChanged(std::function<void(int)> observer) {
    std::lock_guard lock(m_mutex);
    m_versionKept.setObserver(std::move(observer));
}

void SimulatedHead::loadFlash(HeadFlash flash) {
    std::lock_guard lock(m_mutex);
    m_application.loadFlash(std::move(flash));
}

void SimulatedHead::onFlashChanged(std::function<void(const HeadFlash&)> observer) {
    std::lock_guard lock(m_mutex);
    m_flashKept.setObserver(std::move(observer));
}

// Needs the lock, and leaves it to the caller to hand the counted change to m_versionKept.keep.
void SimulatedHead::changeFirmwareVersion(int version) {
    if (version == m_application.firmwareVersion()) {
        return;
    }
    m_application.setFirmwareVersion(version);
    m_versionKept.changed();
}

int SimulatedHead::firmwareVersion() const {
    std::lock_guard lock(m_mutex);
    return m_application.firmwareVersion();
}

FlashImage SimulatedHead::writtenImage() const {
    std::lock_guard lock(m_mutex);
    return m_loader.image();
}

// A restart after blocks were written runs the new application; one after an erase alone stays in
// the loader with the old version.
void SimulatedHead::restartApplication() {
    m_inLoader = !m_loader.applicationValid();
    if (m_upgradeVersion && !m_inLoader) {
        // A function that returns no version leaves the old one running.
        if (const std::optional<int> version = m_upgradeVersion()) {
            changeFirmwareVersion(*version);
        }
    }
    m_application.restart();
}

void SimulatedHead::raiseEvents(unsigned events) {
    std::lock_guard lock(m_mutex);
    // Events raised while the head does not respond are dropped, not saved for later.
    if (responsive()) {
        raise(events);
        updateSignal();
    }
}

void SimulatedHead::raiseEventsAtNextCommand(unsigned events) {
    std::lock_guard lock(m_mutex);
    // Adds to events already waiting. The next "$" command that is really carried out raises them;
    // switching the power off discards them.
    m_eventsAtNextCommand |= events;
}

unsigned SimulatedHead::pendingEvents() const {
    std::lock_guard lock(m_mutex);
    return m_pendingEvents;
}

bool SimulatedHead::streaming() const {
    std::lock_guard lock(m_mutex);
    return m_streaming;
}

void SimulatedHead::produceStreamBlock() {
    std::lock_guard lock(m_mutex);
    // The streaming flag can still be set while the loader runs, so the loader is checked
    // separately.
    if (!responsive() || !m_streaming || m_inLoader) {
        return;
    }
    unsigned events = 0;
    if (m_timings.fullBlocks) {
        // Line by line until the next line of the same length would not fit behind the marker.
        const std::size_t room = HeadTimings::driverBlockBytes - 1;
        std::size_t bytes = 0;
        std::size_t lastLine = 1;
        // The first round assumes a length of 1, so one line is always tried. With lines of 20
        // bytes, 51 fill 1020 of the 1023 bytes; the next would need 1040. Taking an empty line as
        // 1 byte keeps the loop finite.
        while (bytes + lastLine <= room) {
            std::vector<std::string> lines = m_application.produceReadings(1, nowMs(), 1, events);
            if (lines.empty()) {
                break;
            }
            lastLine = std::max<std::size_t>(lines.front().size(), 1);
            bytes += lastLine;
            m_lines.push_back(std::move(lines.front()));
        }
    } else {
        int count = std::max(m_timings.samplesPerBlock, 1);
        // Spreads the samples over the period: 100 ms and 2 samples give 50 ms. A period of 0
        // gives 1 ms, so that the times still differ.
        std::uint64_t spacing = std::max<std::uint64_t>(m_timings.streamPeriodMs / count, 1);
        for (std::string& line : m_application.produceReadings(count, nowMs(), spacing, events)) {
            m_lines.push_back(std::move(line));
        }
    }
    while (m_lines.size() > maxQueuedLines) {
        m_lines.pop_front();
    }
    raise(events);
    updateSignal();
}

std::size_t SimulatedHead::queuedLines() const {
    std::lock_guard lock(m_mutex);
    return m_lines.size() + m_rawBlocks.size();
}

std::uint64_t SimulatedHead::streamReads() const {
    std::lock_guard lock(m_mutex);
    return m_streamReads;
}

void SimulatedHead::queueStreamBlock(std::string raw) {
    std::lock_guard lock(m_mutex);
    // Taken whether or not the head is streaming; the signal shows it only while the head
    // responds.
    m_rawBlocks.push_back(std::move(raw));
    updateSignal();
}

void SimulatedHead::failTransactions(int count) {
    std::lock_guard lock(m_mutex);
    m_faults.failedTransactions = count;
}

void SimulatedHead::dropReplies(int count) {
    std::lock_guard lock(m_mutex);
    m_faults.droppedReplies = count;
}

void SimulatedHead::replaceReplies(std::string reply, int count) {
    std::lock_guard lock(m_mutex);
    m_faults.replacement = std::move(reply);
    // Sets the number of replies still to replace; it does not add to an earlier one. The other
    // fault counters work the same way.
    m_faults.replacedReplies = count;
}

void SimulatedHead::failStreamReads(int count) {
    std::lock_guard lock(m_mutex);
    m_faults.failedStreamReads = count;
}

void SimulatedHead::failLoaderReplies(int count) {
    std::lock_guard lock(m_mutex);
    m_faults.failedLoaderReplies = count;
}

void SimulatedHead::setUnresponsive(bool on) {
    std::lock_guard lock(m_mutex);
    m_faults.unresponsive = on;
    // Lines may be queued already, so the signal must follow at once when the head goes silent or
    // comes back.
    updateSignal();
}

void SimulatedHead::setPersistentEventMarker(bool on) {
    std::lock_guard lock(m_mutex);
    m_faults.persistentEventMarker = on;
}

bool SimulatedHead::applyFault(std::string_view option) {
    std::lock_guard lock(m_mutex);
    bool applied = m_faults.apply(option);
    updateSignal();
    return applied;
}

void SimulatedHead::holdTransactions() {
    std::lock_guard lock(m_mutex);
    m_holding = true;
}

void SimulatedHead::releaseTransactions() {
    std::lock_guard lock(m_mutex);
    m_holding = false;
    // Several threads may be held, and all of them go on.
    m_released.notify_all();
}

void SimulatedHead::keepCalls(bool on) {
    std::lock_guard lock(m_mutex);
    m_keepingCalls = on;
    if (!on) {
        // Swapping with an empty vector also gives the memory back, which clear need not do.
        std::vector<HeadCall>().swap(m_calls);
    }
}

std::vector<HeadCall> SimulatedHead::calls() const {
    std::lock_guard lock(m_mutex);
    return m_calls;
}

std::vector<std::string> SimulatedHead::transactions() const {
    std::lock_guard lock(m_mutex);
    std::vector<std::string> texts;
    for (const HeadCall& call : m_calls) {
        if (call.kind == HeadCall::Kind::transaction) {
            texts.push_back(call.data);
        }
    }
    return texts;
}

void SimulatedHead::clearCalls() {
    std::lock_guard lock(m_mutex);
    m_calls.clear();
}

// Counts the calls kept since the last clearing, failed ones included. With keeping switched off
// the list stays empty, so any count above 0 runs into the timeout. The timeout is real time, not
// the clock source's.
bool SimulatedHead::awaitCalls(std::size_t count, DWORD timeoutMs) const {
    std::unique_lock lock(m_mutex);
    return m_callsChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                   [&] { return m_calls.size() >= count; });
}

// Shares the condition variable with awaitCalls. Both places that change the flag, the streaming
// call and setPowered, also record a call and so wake this wait.
bool SimulatedHead::awaitStreaming(bool on, DWORD timeoutMs) const {
    std::unique_lock lock(m_mutex);
    return m_callsChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                   [&] { return m_streaming == on; });
}

void SimulatedHead::raise(unsigned events) {
    // Zero must leave the notice alone: answer passes it for a command without events, and "GE"
    // has just cleared the notice.
    if (events != 0) {
        m_pendingEvents |= events;
        m_eventNotice = true;
    }
}

void SimulatedHead::record(HeadCall call) {
    if (m_keepingCalls) {
        m_calls.push_back(std::move(call));
    }
    // Notified even when calls are not kept, because awaitStreaming depends on it.
    m_callsChanged.notify_all();
}

void SimulatedHead::updateSignal() {
    // The signal is a state, not a pulse: it stays set while anything is left to read, so a reader
    // that takes one block is woken again for the rest.
    m_readySignal->setSignalled(responsive() &&
                                (!m_rawBlocks.empty() || !m_lines.empty() || m_eventNotice));
}

// Needs the lock. The call is recorded as failed, so tests can see attempts that got no answer.
BOOL SimulatedHead::fail(HeadCall call) {
    call.failed = true;
    record(std::move(call));
    SetLastError(ERROR_GEN_FAILURE);
    return FALSE;
}

}  // namespace sim::head
