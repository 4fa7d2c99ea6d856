#pragma once
// The main thread's timer service. Every manager reaches it through the out interface it holds
// (all of them derive virtually from TimerInterface, so there is one service). Callbacks run on
// the main thread; nothing here is thread-safe.

#include <boost/function.hpp>
#include <cstdint>

class TimerInterface {
public:
    using Callback = boost::function<void()>;

    // Starting an id cancels any earlier timer of that id. A lazy timer never shortens the main
    // loop's sleep: it runs at the first message wake-up after it fell due.
    virtual void startTimer(std::uint64_t id, Callback callback, std::uint32_t intervalMs,
                            bool repeat, bool lazy) = 0;
    // Stopping an id that is not scheduled does nothing.
    virtual void stopTimer(std::uint64_t id) = 0;

    // Ids are unique for the life of the service, starting at 1.
    std::uint64_t takeTimerId() { return m_nextTimerId++; }

protected:
    TimerInterface() = default;
    ~TimerInterface() = default;

private:
    std::uint64_t m_nextTimerId = 1;
};

// A client's handle to one timer; destroying it stops the timer, so a callback never outlives the
// object that owns the Timer.
class Timer {
public:
    explicit Timer(TimerInterface& owner) : m_owner(owner), m_id(owner.takeTimerId()) {}
    ~Timer() { stop(); }
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    void start(TimerInterface::Callback callback, std::uint32_t intervalMs, bool repeat = false,
               bool lazy = false) {
        m_owner.startTimer(m_id, std::move(callback), intervalMs, repeat, lazy);
    }
    void stop() { m_owner.stopTimer(m_id); }
    std::uint64_t id() const { return m_id; }

private:
    TimerInterface& m_owner;
    const std::uint64_t m_id;
};
