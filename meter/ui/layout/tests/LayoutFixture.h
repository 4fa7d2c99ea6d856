#pragma once
// Script layouts built from small documents in the test's text, with a script context whose
// display services record what they are asked.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "meter/ui/ScriptContext.h"
#include "meter/ui/ScriptError.h"
#include "meter/ui/layout/ScriptLayout.h"
#include "meter/ui/tests/ScriptTestSupport.h"
#include "platform/kernel/Debug.h"

namespace layouttest {

class LayoutFixture : public testing::Test {
protected:
    // A document whose view "V" has the given members (JSON object members without braces).
    void load(const std::string& viewMembers, const std::string& extraRoot = "") {
        m_layout.reset();
        m_document = std::make_unique<scripttest::TestDocument>(
            "{" + extraRoot + "\"Views\": {\"V\": {" + viewMembers + "}}}");
    }
    Ui::ScriptRef view() const { return (*m_document)[L"Views"][L"V"]; }

    // Builds the layout of the view's "Layout" in an area of the given size.
    Ui::ScriptLayout& build(SIZE area = SIZE{320, 240}) {
        m_size = area;
        m_layout =
            std::make_unique<Ui::ScriptLayout>(view(), view()[L"Layout"], &m_context, m_size);
        return *m_layout;
    }
    // Builds a layout of the given entries (a JSON array).
    Ui::ScriptLayout& buildEntries(const std::string& entries, SIZE area = SIZE{320, 240}) {
        load("\"Layout\": " + entries);
        return build(area);
    }

    RECT frame(const wchar_t* name) const {
        const std::optional<RECT> rect = m_layout->frameRect(name);
        EXPECT_TRUE(rect) << "no frame";
        return rect.value_or(RECT{-1, -1, -1, -1});
    }

    // The message of the script error that building the entries raises, and checks that it was
    // also printed.
    std::string errorOf(const std::string& entries) {
        platform::kernel::DebugCapture debug;
        try {
            buildEntries(entries);
        } catch (const Ui::ScriptError& error) {
            const std::string message = error.what();
            EXPECT_TRUE(debug.contains(L"ScriptError: " +
                                       std::wstring(message.begin(), message.end()) + L"\r\n"))
                << message;
            return message;
        }
        return "(no error)";
    }

    std::unique_ptr<scripttest::TestDocument> m_document;
    scripttest::RecordingUiServices m_services;
    Ui::ScriptContext m_context{&m_services};
    SIZE m_size{};
    std::unique_ptr<Ui::ScriptLayout> m_layout;
};

}  // namespace layouttest
