#pragma once
// What a window model tells its view: that it changed. The view reads the model again on the
// user-interface thread; a model changed on another thread (a panel's progress) notifies from
// there, and the view carries the refresh over to its own thread.

#include <functional>
#include <memory>
#include <mutex>
#include <utility>

namespace ostrel {

class ModelNotifier {
public:
    using Listener = std::function<void()>;

    // Lives as long as the model: a view that outlives its model can tell.
    std::weak_ptr<const int> AliveToken() const { return m_alive; }

    // One view at a time; an empty listener detaches it.
    void SetListener(Listener listener) {
        std::lock_guard lock(m_lock);
        m_listener = std::move(listener);
    }

protected:
    void Changed() const {
        Listener listener;
        {
            std::lock_guard lock(m_lock);
            listener = m_listener;
        }
        if (listener) {
            listener();
        }
    }

private:
    mutable std::mutex m_lock;
    Listener m_listener;
    std::shared_ptr<const int> m_alive = std::make_shared<const int>(0);
};

}  // namespace ostrel
