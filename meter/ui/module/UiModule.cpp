/*
 * Runs the display on a thread of its own and links it to the main thread by two message queues.
 * Start-up loads the script document, builds the script context and applies resource sets; after
 * that one loop takes requests, key messages and timers and turns them into changes of the context
 * and the view stack. Answers made here go through postMessage, which stamps them with the
 * sequence number of the latest request. The document and the context are locals of run, so
 * releaseThreadState drops the views, timers and connection before they go.
 */
#include "meter/ui/module/UiModule.h"

#include <boost/format.hpp>

#include "board/Bsp.h"
#include "meter/core/FatalCheck.h"
#include "meter/core/ParameterStore.h"
#include "meter/core/ParameterTable.h"
#include "meter/core/ThreadEnvelope.h"
#include "meter/ui/JsonReader.h"
#include "meter/ui/Keys.h"
#include "meter/ui/ScreenGeometry.h"
#include "meter/ui/ScreenNames.h"
#include "meter/ui/ScriptContext.h"
#include "meter/ui/ScriptDocument.h"
#include "meter/ui/ScriptTypes.h"
#include "meter/ui/Window.h"
#include "meter/ui/cegui/StartupPicture.h"
#include "meter/ui/module/ScriptDocumentFile.h"
#include "platform/kernel/Debug.h"
#include "platform/kernel/Sync.h"
#include "platform/kernel/Threads.h"
#include "platform/user/ThreadQueue.h"

namespace {

constexpr int defaultBacklight = 120;
constexpr UINT animationIntervalMs = 1000;
constexpr UINT powerHoldMs = 1000;
// Bit 30 of a key-down message's lParam is set when the key was already down before the message.
constexpr LPARAM previousKeyState = LPARAM(1) << 30;

}  // namespace

UiModule::UiModule()
    : m_stopEvent(checkWin32Result(CreateEventW(nullptr, TRUE, FALSE, nullptr),
                                   "CreateEventW(0, TRUE, FALSE, 0)", "UiModule", __LINE__)),
      m_params([this](std::unique_ptr<FromUiModule::Message> message) {
          postMessage(std::move(message));
      }) {
    // Started in the body, when every member is constructed, because the new thread uses the
    // queues and the stop event at once.
    m_thread.reset(
        checkWin32Result(CreateThread(nullptr, 0, &UiModule::threadProc, this, 0, nullptr),
                         "CreateThread(0, 0, threadProc, this, 0, 0)", "UiModule", __LINE__));
}

// The members are destroyed only after this wait, so the thread never sees them go. It must not
// run on the "UI" thread, which would then wait for itself.
UiModule::~UiModule() {
    SetEvent(m_stopEvent.get());
    WaitForSingleObject(m_thread.get(), INFINITE);
}

void UiModule::sendMessage(std::unique_ptr<ToUiModule::Message> message) {
    m_toModuleQueue.putMessage(message);
}

std::unique_ptr<FromUiModule::Message> UiModule::getMessage() {
    return m_fromModuleQueue.getMessage();
}

bool UiModule::waitUntilIdle(std::chrono::milliseconds timeout) const {
    // Blocks while the id is still 0, that is until threadProc has stored it; the time-out covers
    // only the wait that follows.
    m_threadId.wait(0);
    return platform::user::waitForThreadIdle(m_threadId, timeout);
}

// Levels between the steps are accepted too: 60 or less gives 120, 61 to 120 gives 240, and
// anything higher gives 60.
int UiModule::nextBacklightLevel(int level) {
    if (level <= 60) {
        return 120;
    }
    return level <= 120 ? 240 : 60;
}

DWORD UiModule::threadProc(LPVOID parameter) {
    auto* module = static_cast<UiModule*>(parameter);
    // The display applies what the loop sends when the loop waits: woken at every update, it
    // would take the processor from the loop at each one, and on one processor the loop, paying
    // two thread switches per update, would fall behind the head's stream.
    platform::kernel::deferWhenWoken();
    module->m_threadId = GetCurrentThreadId();
    module->m_threadId.notify_all();
    return runThreadEnvelope(L"UI", [module] {
        module->run();
        return DWORD{0};
    });
}

void UiModule::run() {
    // Windows belong to their thread: the main window and every view are made and destroyed here.
    Ui::Window mainWindow(0, 0, Ui::screenWidth, Ui::screenHeight);
    Ui::showStartupPicture();
    Ui::ScriptDocument document = [] {
        const std::vector<char> text = Ui::readScriptDocumentFile();
        Json::Reader reader(text.data(), text.data() + text.size());
        return Ui::ScriptDocument(reader);
    }();
    m_root = Ui::ScriptRef(document);
    Ui::ScriptContext context(this);
    m_context = &context;
    // Whatever ends the thread, what refers to the context goes before the context does.
    struct Release {
        UiModule& module;
        ~Release() { module.releaseThreadState(); }
    } release{*this};
    // The locals above go in reverse order on return or exception: first release, then the
    // context, the document and last the main window. Anything new that refers to the context must
    // be dropped in releaseThreadState.
    startUp();
    waitLoop();
}

void UiModule::releaseThreadState() {
    m_colorSchemeIndexConnection = Ui::ScriptContextOnChangedConnection();
    m_timers.clear();
    m_powerHoldTimer = 0;
    m_views.clear();
    // clear only retires the layers, and retired layouts were still built with the context, so
    // they have to be destroyed before run lets it go.
    m_views.destroyRetired();
    m_params.clear();
    m_context = nullptr;
    m_root = Ui::ScriptRef();
}

void UiModule::startUp() {
    BSP_SetBacklightPower(ParameterStore::getInt(ParameterId::backlightLevel, defaultBacklight));
    applyStartupSets();
    // The stored number picks the set by name, so 2 gives "ColorScheme 2". It is applied after the
    // start-up sets, and skipped when the document has no set of that name.
    const std::wstring scheme =
        (boost::wformat(L"ColorScheme %d") % ParameterStore::getInt(ParameterId::colorScheme, 0))
            .str();
    if (m_root[L"Resources"][L"Sets"][scheme].isPresent()) {
        applyResourceSet(scheme);
    }
    // Connected once the sets above are in, so applying them cannot write the parameter through
    // this handler.
    watchColorSchemeIndex();
    m_timers.set(animationIntervalMs, [this] { tick(); });
}

void UiModule::applyStartupSets() {
    m_root[L"Resources"][L"StartupSets"].requireElements(
        [this](const Ui::ScriptRef& set) { applyResourceSet(set.asString()); });
}

void UiModule::watchColorSchemeIndex() {
    // A resource, so that it outlives every screen change.
    m_colorSchemeIndexKey =
        Ui::ScriptContextPropertyKey<double>{L"ColorSchemeIndex", &m_context->resources()};
    m_context->resources().ensureEntry(m_colorSchemeIndexKey,
                                       [](auto& entry) { Ui::makeDefault(entry); });
    m_colorSchemeIndexConnection = m_context->connect(m_colorSchemeIndexKey, [this] {
        const int index = Ui::ScriptTypes::truncateToInt(Ui::currentValue(m_colorSchemeIndexKey));
        // Stores the index that startUp reads to build the set name at the next start.
        ParameterStore::setInt(ParameterId::colorScheme, static_cast<std::int16_t>(index), true);
    });
}

void UiModule::waitLoop() {
    const HANDLE handles[] = {m_toModuleQueue.readHandle(), m_stopEvent.get()};
    for (;;) {
        // The lowest signalled index is reported: 0 for a request, 1 for the stop event, 2 for
        // window messages. Pending requests are therefore taken before a stop is seen.
        const DWORD woken = checkWin32Wait(
            MsgWaitForMultipleObjectsEx(2, handles, INFINITE, QS_ALLINPUT, 0),
            "MsgWaitForMultipleObjects(1, &messageAvailable, false, INFINITE, QS_ALLINPUT)",
            "UiModule", __LINE__);
        if (woken == WAIT_OBJECT_0 + 1) {
            return;
        }
        while (std::unique_ptr<ToUiModule::Message> message = m_toModuleQueue.getMessage()) {
            // Noted before the request is handled, so that answers made while handling it, and by
            // later keys or timers, carry its number.
            m_sequence = message->sequence;
            message->accept(*this);
            m_views.destroyRetired();
        }
        MSG windowMessage;
        // Emptied completely, because with flags 0 the wait above does not wake for messages that
        // were already in the queue when it was last examined.
        while (PeekMessageW(&windowMessage, nullptr, 0, 0, PM_REMOVE)) {
            if (!handleKeyMessage(windowMessage) && !m_timers.handle(windowMessage)) {
                DispatchMessageW(&windowMessage);
            }
            // Layers that took themselves off the stack while their own code ran go now.
            m_views.destroyRetired();
        }
    }
}

void UiModule::tick() {
    m_views.tick();
}

void UiModule::postMessage(std::unique_ptr<FromUiModule::Message> message) {
    message->sequence = m_sequence;
    m_fromModuleQueue.putMessage(message);
}

bool UiModule::isValidScreen(int screenNumber) const {
    if (Ui::isScreenNumber(screenNumber)) {
        return true;
    }
    NKDbgPrintfW(L"UiModule: Invalid screen number %d\r\n", screenNumber);
    return false;
}

void UiModule::handle(const ToUiModule::SetOverlayView& message) {
    if (isValidScreen(message.screenNumber)) {
        pushOverlayView(Ui::screenName(message.screenNumber), true);
    }
}

// The freeze is kept twice: the member stops keys in offerKey, and the property shows the state to
// the script document. The member also lets SetScreen restore the property after a context reset.
void UiModule::handle(const ToUiModule::KeypadFreeze& message) {
    m_keypadFrozen = message.freeze;
    m_context->setProperty(L"KeypadFreeze", message.freeze);
}

void UiModule::handle(const ToUiModule::SetScreenParams& message) {
    m_params.apply(*m_context, message.parameters);
    if (message.relayout) {
        m_views.relayout();
    }
    // The lock is held during the call, so setUpdateObserver waits for a running observer to
    // return. An observer must not call setUpdateObserver itself, since the mutex is not
    // recursive.
    std::lock_guard<std::mutex> lock(m_updateObserverMutex);
    if (m_updateObserver) {
        m_updateObserver(message);
    }
}

void UiModule::setUpdateObserver(UpdateObserver observer) {
    std::lock_guard<std::mutex> lock(m_updateObserverMutex);
    m_updateObserver = std::move(observer);
}

void UiModule::handle(const ToUiModule::SetScreen& message) {
    // Checked before anything is torn down, so a bad number leaves the shown screen as it was.
    if (!isValidScreen(message.screenNumber)) {
        return;
    }
    // The elements' subscriptions must be gone before the reset empties the property set.
    m_views.clear();
    m_views.destroyRetired();
    m_params.clear();
    m_context->reset();
    m_context->setProperty(L"KeypadFreeze", m_keypadFrozen);
    // Applied before the view is built, so its layouts are created with the screen's values
    // already in the context.
    m_params.apply(*m_context, message.parameters);
    setView(Ui::screenName(message.screenNumber));
}

void UiModule::setView(const std::wstring& name) {
    // Retires the old layers without destroying them, so a command of the view being replaced can
    // call this and still return into live code.
    m_views.clear();
    m_views.add(m_root[L"Views"][name], true, m_menuLocation, m_context);
}

void UiModule::pushOverlayView(const std::wstring& name, bool newSet) {
    m_views.add(m_root[L"OverlayViews"][name], newSet, m_menuLocation, m_context);
}

void UiModule::popOverlayView() {
    m_views.popTop();
}

void UiModule::popOverlayViewSet() {
    m_views.popSet();
}

void UiModule::setMenuLocation(int x, int y, unsigned flags) {
    // Takes effect for layers added from now on; those already on the stack keep their place.
    m_menuLocation = Ui::MenuLocation{x, y, flags};
}

// Changes nothing on the display itself. The view changes only when a SetScreen request comes back
// through the queue.
void UiModule::requestScreen(const std::wstring& screenName) {
    postMessage(std::make_unique<FromUiModule::SetScreenRequest>(Ui::screenNumber(screenName)));
}

void UiModule::applyResourceSet(const std::wstring& setName) {
    m_context->applyResourceSet(m_root[L"Resources"][L"Sets"][setName]);
}

// Returns true when the message is used up, which includes the release of an ordinary key, where
// nothing is done. Other messages go on to the timers and then to window dispatch.
bool UiModule::handleKeyMessage(const MSG& message) {
    const bool down = message.message == WM_KEYDOWN || message.message == WM_SYSKEYDOWN;
    const bool up = message.message == WM_KEYUP || message.message == WM_SYSKEYUP;
    int keyIndex = 0;
    if ((!down && !up) || !Ui::keyIndexFromVirtualKey(message.wParam, keyIndex)) {
        return false;
    }
    if (keyIndex == Ui::keyPower) {
        if (up) {
            powerKeyReleased();
        } else if ((message.lParam & previousKeyState) == 0) {
            powerKeyPressed();  // auto-repeats of a held Power key are not presses
        }
        return true;
    }
    // The other keys act when they go down, auto-repeats included, so a held arrow repeats.
    if (down) {
        offerKey(keyIndex);
    }
    return true;
}

void UiModule::offerKey(int keyIndex) {
    if (!m_keypadFrozen) {
        m_views.offerKey(keyIndex);
    }
}

void UiModule::powerKeyPressed() {
    // A press whose release was lost: one hold report per press.
    if (m_powerHoldTimer) {
        m_timers.cancel(m_powerHoldTimer);
    }
    // A release after 400 ms cancels this timer and counts as a short press. If the key is still
    // down at 1000 ms, the hold is reported and the later release finds no timer.
    m_powerHoldTimer = m_timers.set(powerHoldMs, [this] { powerKeyHeld(); });
}

void UiModule::powerKeyReleased() {
    if (!m_powerHoldTimer) {
        return;  // the hold was reported already
    }
    m_timers.cancel(m_powerHoldTimer);
    m_powerHoldTimer = 0;
    // A short press does nothing while keys are frozen or no view is shown, and the backlight
    // stays too. The hold report in powerKeyHeld has no such condition.
    if (m_keypadFrozen || m_views.empty()) {
        return;
    }
    offerKey(Ui::keyPower);
    cycleBacklight();
}

void UiModule::powerKeyHeld() {
    // Cancelled and zeroed before the report, so one press reports once and powerKeyReleased can
    // tell that the hold came first.
    m_timers.cancel(m_powerHoldTimer);
    m_powerHoldTimer = 0;
    postMessage(std::make_unique<FromUiModule::PowerKeyHold>());
}

void UiModule::cycleBacklight() {
    const int level =
        nextBacklightLevel(ParameterStore::getInt(ParameterId::backlightLevel, defaultBacklight));
    // The same parameter is read by startUp, so the level chosen here is the one set there. With
    // the default of 120 in force, the first step gives 240.
    ParameterStore::setInt(ParameterId::backlightLevel, level, true);
    BSP_SetBacklightPower(static_cast<DWORD>(level));
}
