#pragma once
// The display module on its real "UI" thread, reading a gui.json of the test's own from the
// program's folder, with the board, the parameter store and the program's resources as the
// program has them, on a manual clock. The test stands where the screen-state machine stands:
// it sends requests, reads answers and presses keys through SendInput.

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <thread>
#include "board/BoardState.h"
#include "meter/core/ParameterStore.h"
#include "meter/core/StringManager.h"
#include "meter/resources/ProgramResources.h"
#include "meter/ui/FromUiModule.h"
#include "meter/ui/ToUiModule.h"
#include "meter/ui/module/UiModule.h"
#include "platform/files/FileSystem.h"
#include "platform/kernel/Clock.h"
#include "platform/kernel/Debug.h"
#include "platform/kernel/Modules.h"
#include "platform/kernel/Threads.h"
#include "platform/user/Screen.h"
#include "platform/user/Windows.h"
#include "testsupport/TempDir.h"

namespace displaytest {

constexpr COLORREF red = RGB(255, 0, 0);
constexpr COLORREF green = RGB(0, 255, 0);
constexpr COLORREF blue = RGB(0, 0, 255);
constexpr COLORREF white = RGB(255, 255, 255);
constexpr COLORREF black = RGB(0, 0, 0);

class DisplayFixture : public testing::Test {
protected:
    void SetUp() override {
        registerProgramResources();
        platform::user::Screen::instance().clear();
    }

    void TearDown() override {
        stop();
        // No key stays down for the next test (a press would look like an auto-repeat).
        while (!m_keysDown.empty()) {
            sendKey(m_keysDown.back(), false);
        }
    }

    // Writes the document and starts the module; `eeprom` bytes are written first.
    void start(const std::string& document,
               const std::vector<std::pair<DWORD, BYTE>>& eeprom = {}) {
        std::ofstream(m_dir.path() / "gui.json") << document;
        for (const auto& [address, value] : eeprom) {
            m_board.writeEeprom(address, value);
        }
        ParameterStore::registerParameters();
        StringManager::init(GetModuleHandleW(nullptr));
        m_module = std::make_unique<UiModule>();
    }
    // Stops the thread and waits for it.
    void stop() { m_module.reset(); }

    template <class Message>
    void send(std::unique_ptr<Message> message, std::uint32_t sequence) {
        message->sequence = sequence;
        m_module->sendMessage(std::move(message));
    }
    void setScreen(int screenNumber, std::vector<Ui::ScreenParam> parameters = {},
                   std::uint32_t sequence = 1) {
        send(std::make_unique<ToUiModule::SetScreen>(screenNumber, std::move(parameters)),
             sequence);
        settle();
    }
    // Until the display has done everything it was given.
    void settle() {
        ASSERT_TRUE(m_module->waitUntilIdle()) << "the display thread did not come to rest";
    }

    // Keys go to the thread of the topmost window: the display's.
    void sendKey(WORD virtualKey, bool down) {
        INPUT input{};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = virtualKey;
        input.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
        SendInput(1, &input, sizeof input);
        if (down) {
            m_keysDown.push_back(virtualKey);
        } else {
            std::erase(m_keysDown, virtualKey);
        }
    }
    void keyDown(WORD virtualKey) {
        sendKey(virtualKey, true);
        settle();
    }
    void keyUp(WORD virtualKey) {
        sendKey(virtualKey, false);
        settle();
    }
    void press(WORD virtualKey) {
        keyDown(virtualKey);
        keyUp(virtualKey);
    }
    void advance(std::uint64_t ms) {
        m_clock.advance(ms);
        settle();
    }

    // Every answer waiting, in order.
    std::vector<std::unique_ptr<FromUiModule::Message>> answers() {
        std::vector<std::unique_ptr<FromUiModule::Message>> all;
        while (auto message = m_module->getMessage()) {
            all.push_back(std::move(message));
        }
        return all;
    }
    // The one answer waiting, which must be of the given class.
    template <class Answer>
    std::unique_ptr<Answer> onlyAnswer() {
        auto all = answers();
        EXPECT_EQ(all.size(), 1u);
        if (all.size() != 1) {
            return nullptr;
        }
        auto* answer = dynamic_cast<Answer*>(all.front().get());
        EXPECT_NE(answer, nullptr);
        if (answer) {
            all.front().release();
        }
        return std::unique_ptr<Answer>(answer);
    }

    // The answers waiting, all of the given class. A key command of a view runs in both of the
    // view's layouts (the view's and its menu panel's, which read the same "Keys"), so it answers
    // twice.
    template <class Answer>
    std::vector<std::unique_ptr<Answer>> answersOf(std::size_t expectedCount) {
        std::vector<std::unique_ptr<Answer>> typed;
        for (auto& answer : answers()) {
            auto* as = dynamic_cast<Answer*>(answer.get());
            EXPECT_NE(as, nullptr);
            if (as) {
                answer.release();
                typed.emplace_back(as);
            }
        }
        EXPECT_EQ(typed.size(), expectedCount);
        return typed;
    }

    // Waits (on real time, briefly polling) until a debug line contains the text.
    bool waitForDebug(const std::wstring& text) const {
        for (int i = 0; i < 1000; ++i) {
            if (m_debug.contains(text)) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    COLORREF pixel(int x, int y) const {
        return platform::user::Screen::instance().pixels()[static_cast<std::size_t>(y * 320 + x)];
    }

    platform::kernel::ManualClockScope m_clock;
    platform::kernel::DebugCapture m_debug;
    testsupport::TempDir m_dir;
    board::BoardState m_board{m_dir.path()};
    platform::files::ProgramFolderScope m_folder{m_dir.path(), L"\\Veltrix"};
    std::unique_ptr<UiModule> m_module;
    std::vector<WORD> m_keysDown;
};

}  // namespace displaytest
