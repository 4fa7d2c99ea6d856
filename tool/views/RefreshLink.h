#pragma once
// Ties a view to its model: the model's change notice, from whatever thread, becomes one refresh
// of the view on the user-interface thread. A notice that arrives after the view has gone does
// nothing, nor does one whose model went before the refresh could run (a panel replaced by a
// scan while its news was on the way); several notices before the refresh runs give one refresh.

#include <wx/app.h>

#include <atomic>
#include <functional>
#include <memory>

#include "tool/app/ModelNotifier.h"

namespace ostrel::views {

class RefreshLink {
public:
    RefreshLink(ModelNotifier& model, std::function<void()> refresh)
        : m_model(model), m_modelAlive(model.AliveToken()), m_state(std::make_shared<State>()) {
        m_state->refresh = std::move(refresh);
        m_state->modelAlive = m_modelAlive;
        std::weak_ptr<State> weak = m_state;
        m_model.SetListener([weak] {
            auto state = weak.lock();
            if (!state || state->pending.exchange(true)) {
                return;
            }
            wxTheApp->CallAfter([weak] {
                auto alive = weak.lock();
                if (!alive || alive->modelAlive.expired())
                    return;
                alive->pending = false;
                alive->refresh();
            });
        });
    }
    // A model that went first has taken its listener with it.
    ~RefreshLink() {
        if (!m_modelAlive.expired()) m_model.SetListener(nullptr);
    }
    RefreshLink(const RefreshLink&) = delete;
    RefreshLink& operator=(const RefreshLink&) = delete;

private:
    struct State {
        std::function<void()> refresh;
        std::weak_ptr<const int> modelAlive;
        std::atomic<bool> pending{false};
    };
    ModelNotifier& m_model;
    std::weak_ptr<const int> m_modelAlive;
    std::shared_ptr<State> m_state;
};

}  // namespace ostrel::views
