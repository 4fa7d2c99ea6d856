/*
 * Keeps each subscription in the hands of one handle: moves empty their source, and assignment,
 * destructor and explicit calls all end it through disconnect, which does nothing on an empty
 * handle.
 */
#include "meter/ui/ScriptContextOnChangedConnection.h"

#include <utility>

#include "meter/ui/ScriptContext.h"

namespace Ui {

ScriptContextOnChangedConnection::ScriptContextOnChangedConnection(ScriptContextOnChangedConnection&& other) noexcept
    : m_context(std::exchange(other.m_context, nullptr)), m_id(std::exchange(other.m_id, -2)) {}

ScriptContextOnChangedConnection& ScriptContextOnChangedConnection::operator=(
    ScriptContextOnChangedConnection&& other) noexcept {
    if (this != &other) {
        disconnect();
        m_context = std::exchange(other.m_context, nullptr);
        m_id = std::exchange(other.m_id, -2);
    }
    return *this;
}

ScriptContextOnChangedConnection::~ScriptContextOnChangedConnection() { disconnect(); }

void ScriptContextOnChangedConnection::disconnect() {
    if (m_context) {
        // The handle is emptied before the context is called, so a second disconnect, or the
        // destructor after it, finds nothing left to end.
        ScriptContext* context = std::exchange(m_context, nullptr);
        context->disconnect(std::exchange(m_id, -2));
    }
}

}  // namespace Ui
