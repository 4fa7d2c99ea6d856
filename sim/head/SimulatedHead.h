#pragma once
// The measuring head as the driver "ANM0:" sees it: its power, its transport (one command and its
// whole reply per call, stream blocks, the stream-ready signal, streaming on and off), its pending
// events and the reply marker that announces them, the switch between the application and the
// firmware loader, and the faults it can be told to show. Every call is recorded so that tests can
// see what reached the head.
//
// Thread-safe: the meter's head thread calls the transport, tests and the stream pacer the rest.
//
// Transport facts:
// - A command is "$" + text, optionally ending in "\n": the end of the control call's input is the
//   end of the command. Text without the leading "$" is answered "?NO DOLLAR".
// - A reply or stream block starts with a marker: '@', or '#' while events are pending.
// - GE answers the pending event word in hexadecimal and clears it.
// - The stream-ready signal is set while stream data or an undelivered event notice waits; the
//   notice goes out once, with the next stream block (it may be a block of the marker alone).
// - Without power every control call fails except the one that hands out the signal's handle.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/kernel/KernelObject.h"
#include "sim/head/FirmwareLoader.h"
#include "sim/head/HeadApplication.h"
#include "sim/head/HeadFaults.h"
#include "sim/head/KeptOnDisk.h"
#include "sim/head/HeadProfile.h"
#include "sim/head/HeadTimings.h"

namespace sim::head {

// One call that reached the head.
struct HeadCall {
    enum class Kind { setStreaming, transaction, streamRead, power };
    Kind kind = Kind::transaction;
    // A transaction's bytes as written; a stream read's block as returned.
    std::string data;
    // Streaming or power: 1 on, 0 off.
    std::uint32_t value = 0;
    bool failed = false;
};

class SimulatedHead {
public:
    explicit SimulatedHead(HeadProfile profile = HeadProfile::thermopile(),
                           HeadTimings timings = HeadTimings{});
    SimulatedHead(const SimulatedHead&) = delete;
    SimulatedHead& operator=(const SimulatedHead&) = delete;

    // The driver's control codes 3000 to 3003, with the platform's call semantics.
    BOOL ioControl(DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize,
                   DWORD* bytesReturned);

    // The board's power line to the head.
    void setPowered(bool on);
    bool powered() const;

    // The sensor attached from the start: nothing is reported.
    void setProfile(HeadProfile profile);
    // A different sensor is plugged in: the head reports "sensor changed".
    void plugIn(HeadProfile profile);
    // The attached sensor with its current settings.
    HeadProfile profile() const;
    void setValues(ValueSequence values);
    void setZeroingOutcome(bool succeeds);
    void setTimings(const HeadTimings& timings);
    HeadTimings timings() const;

    // The application is damaged: the head runs its loader now and after every power-up until an
    // upgrade completes.
    void startInLoader();
    // The application version that "RS 8" starts after an upgrade: the one the loaded image
    // carries, which `version` tells at that moment (none: the version stays).
    using UpgradeVersion = std::function<std::optional<int>()>;
    void setUpgradeVersion(UpgradeVersion version);
    void setUpgradeVersion(int version);
    // The version the application runs now (123, "SA1.23", unless set).
    void setFirmwareVersion(int version);
    // Called with the new version whenever the application's version changes (set, or started
    // after an upgrade), as onFlashChanged calls its observer.
    void onFirmwareVersionChanged(std::function<void(int)> observer);
    // What the flash kept from an earlier run: the head runs with it from now on.
    void loadFlash(HeadFlash flash);
    // Called with what the flash keeps whenever a save command changed it, without the head's
    // lock (the stream goes on meanwhile), one call at a time and never with an older content
    // after a newer one.
    void onFlashChanged(std::function<void(const HeadFlash&)> observer);
    bool inLoader() const;
    int firmwareVersion() const;
    FlashImage writtenImage() const;

    void raiseEvents(unsigned events);
    // The events come up while the next command runs, so that its reply carries the marker.
    void raiseEventsAtNextCommand(unsigned events);
    unsigned pendingEvents() const;
    bool streaming() const;

    // One period's readings, while streaming.
    void produceStreamBlock();
    // Served as the next stream block, byte for byte (marker included).
    void queueStreamBlock(std::string raw);
    // Stream lines and blocks produced or queued and not yet read (the head keeps at most 256
    // lines and drops the oldest).
    std::size_t queuedLines() const;
    // Stream reads the driver has served since the head was made, failed ones included.
    std::uint64_t streamReads() const;

    void failTransactions(int count);
    void dropReplies(int count);
    void replaceReplies(std::string reply, int count);
    void failStreamReads(int count);
    void failLoaderReplies(int count);
    void setUnresponsive(bool on);
    void setPersistentEventMarker(bool on);
    // A fault named as a program option (HeadFaults::apply); false when the text names none.
    bool applyFault(std::string_view option);

    // The head is busy: transactions reach it (and are recorded) but are not answered until
    // released. Tests use it to queue commands behind one that is running.
    void holdTransactions();
    void releaseTransactions();

    // Whether the calls are kept for calls(), transactions() and awaitCalls: on from the start,
    // for tests. A running program reads none of them and turns it off, since the log would grow
    // with every stream read for as long as the program runs; turning it off drops what was kept.
    void keepCalls(bool on);
    std::vector<HeadCall> calls() const;
    // The bytes of every transaction, in order.
    std::vector<std::string> transactions() const;
    void clearCalls();
    // Blocks (on real time, at most `timeoutMs`) until `count` calls were recorded since the last
    // clear; false on time-out.
    bool awaitCalls(std::size_t count, DWORD timeoutMs = 10000) const;
    // The same, until streaming is switched to `on`.
    bool awaitStreaming(bool on, DWORD timeoutMs = 10000) const;

private:
    BOOL setStreamingCall(const void* in, DWORD inSize);
    BOOL transaction(const void* in, DWORD inSize, void* out, DWORD outSize, DWORD* bytesReturned);
    BOOL readStream(void* out, DWORD outSize, DWORD* bytesReturned);
    BOOL streamReadyEvent(void* out, DWORD outSize, DWORD* bytesReturned);

    // The rest with the lock held.
    void changeFirmwareVersion(int version);
    std::string answer(const std::string& command, std::uint32_t& delayMs);
    void restartApplication();
    bool responsive() const { return m_powered && !m_faults.unresponsive; }
    void raise(unsigned events);
    void record(HeadCall call);
    void updateSignal();
    BOOL fail(HeadCall call);

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_callsChanged;
    std::condition_variable m_released;
    bool m_holding = false;
    std::shared_ptr<platform::kernel::StateWaitable> m_readySignal;
    HeadTimings m_timings;
    HeadApplication m_application;
    FirmwareLoader m_loader;
    HeadFaults m_faults;
    UpgradeVersion m_upgradeVersion;
    KeptOnDisk<int> m_versionKept;
    // Changed by the saves that changed the flash.
    KeptOnDisk<HeadFlash> m_flashKept;
    bool m_powered = false;
    bool m_streaming = false;
    bool m_inLoader = false;
    unsigned m_pendingEvents = 0;
    unsigned m_eventsAtNextCommand = 0;
    bool m_eventNotice = false;
    std::deque<std::string> m_lines;
    std::deque<std::string> m_rawBlocks;
    bool m_keepingCalls = true;
    std::vector<HeadCall> m_calls;
    std::uint64_t m_streamReads = 0;
};

}  // namespace sim::head
