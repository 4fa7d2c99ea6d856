#pragma once
// The handle of one on-changed subscription of a script context. Destroying the handle, moving
// another one onto it, or calling disconnect ends the subscription; an empty handle (default
// made, or moved from) holds no context and the id -2. Handles move and cannot be copied.

namespace Ui {

class ScriptContext;

class ScriptContextOnChangedConnection {
public:
    ScriptContextOnChangedConnection() = default;
    ScriptContextOnChangedConnection(ScriptContext* context, int id) : m_context(context), m_id(id) {}
    ScriptContextOnChangedConnection(ScriptContextOnChangedConnection&& other) noexcept;
    ScriptContextOnChangedConnection& operator=(ScriptContextOnChangedConnection&& other) noexcept;
    ScriptContextOnChangedConnection(const ScriptContextOnChangedConnection&) = delete;
    ScriptContextOnChangedConnection& operator=(const ScriptContextOnChangedConnection&) = delete;
    ~ScriptContextOnChangedConnection();

    void disconnect();

    ScriptContext* context() const { return m_context; }
    int id() const { return m_id; }

private:
    ScriptContext* m_context = nullptr;
    int m_id = -2;
};

}  // namespace Ui
