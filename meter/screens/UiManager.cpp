#include "meter/screens/UiManager.h"

#include "meter/ui/ScreenNames.h"
#include "platform/kernel/Debug.h"

UiManager::UiManager(UiManagerOutInterface* out) : m_out(out) {
    start();
}

void UiManager::start() {
    showScreen(Ui::mainMenuScreen);
}

void UiManager::showScreen(int screenNumber) {
    // A new screen: answers about the one before are dropped from now on.
    ++m_sequence;
    send(std::make_unique<ToUiModule::SetScreen>(screenNumber));
}

void UiManager::send(std::unique_ptr<ToUiModule::Message> message) {
    message->sequence = m_sequence;
    m_module.sendMessage(std::move(message));
}

void UiManager::freezeKeypad(bool freeze) {
    send(std::make_unique<ToUiModule::KeypadFreeze>(freeze));
}

void UiManager::poll() {
    const std::unique_ptr<FromUiModule::Message> message = m_module.getMessage();
    if (message && message->sequence == m_sequence) {
        message->accept(*this);
    }
}

void UiManager::handlePowerKeyHold(const FromUiModule::PowerKeyHold&) {
    NKDbgPrintfW(L"Pressed Power\r\n");
}

void UiManager::setScreenRequest(const FromUiModule::SetScreenRequest& message) {
    // Screen 0 stands for the measurement screen, which is not there yet.
    if (message.screenNumber >= 1 && message.screenNumber < Ui::screenCount) {
        showScreen(message.screenNumber);
    }
}
