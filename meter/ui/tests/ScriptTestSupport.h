/*
 * Turns JSON text into a document that tests index from its root, and replaces the UI services
 * with a log of the commands they were given. TestDocument is the sole owner of its document, so
 * keep it alive while references from it are in use. RecordingUiServices acts on nothing, but it
 * keeps the last menu location so that it can be read back.
 */
#pragma once
// Helpers of the script tests: a document parsed from text, and a UiServices that records calls.

#include <memory>
#include <string>
#include <vector>

#include "meter/ui/JsonReader.h"
#include "meter/ui/ScriptDocument.h"
#include "meter/ui/ScriptRef.h"
#include "meter/ui/UiServices.h"
#include "platform/kernel/Utf8.h"

namespace scripttest {

inline std::unique_ptr<Ui::ScriptDocument> parseDocument(const std::string& text) {
    Json::Reader reader(text);
    return std::make_unique<Ui::ScriptDocument>(reader);
}

// A document and its root reference.
class TestDocument {
public:
    explicit TestDocument(const std::string& text) : m_document(parseDocument(text)) {}
    // Makes a new reference each time over the same document, so whatever the document remembers
    // of earlier lookups carries over to the next.
    Ui::ScriptRef root() const { return Ui::ScriptRef(*m_document); }
    Ui::ScriptRef operator[](const wchar_t* name) const { return root()[name]; }

private:
    std::unique_ptr<Ui::ScriptDocument> m_document;
};

// Records every call as one line, e.g. "pushOverlayView Popup 0".
class RecordingUiServices : public Ui::UiServices {
public:
    void setView(const std::wstring& name) override { record("setView " + narrow(name)); }
    void pushOverlayView(const std::wstring& name, bool newSet) override {
        record("pushOverlayView " + narrow(name) + (newSet ? " 1" : " 0"));
    }
    void popOverlayView() override { record("popOverlayView"); }
    void popOverlayViewSet() override { record("popOverlayViewSet"); }
    void setMenuLocation(int x, int y, unsigned flags) override {
        m_location = Ui::MenuLocation{x, y, flags};
        record("setMenuLocation " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(flags));
    }
    // A query and not a command: it answers from the last setMenuLocation and leaves no line in
    // calls().
    Ui::MenuLocation menuLocation() const override { return m_location; }
    void requestScreen(const std::wstring& screenName) override { record("requestScreen " + narrow(screenName)); }
    void applyResourceSet(const std::wstring& setName) override { record("applyResourceSet " + narrow(setName)); }

    const std::vector<std::string>& calls() const { return m_calls; }
    // Empties the log only; a menu location set earlier is still returned.
    void clear() { m_calls.clear(); }

private:
    static std::string narrow(const std::wstring& text) { return platform::kernel::toUtf8(text); }
    void record(std::string call) { m_calls.push_back(std::move(call)); }

    std::vector<std::string> m_calls;
    Ui::MenuLocation m_location;
};

}  // namespace scripttest
