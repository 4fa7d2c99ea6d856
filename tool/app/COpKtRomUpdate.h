#pragma once
// The update operation that talks to the chip's ROM boot loader over its bulk pipes: it loads a
// RAM kernel, starts it, and programs the flash through the kernel's commands. The steps are a
// command list of the operation folder's "ucl.xml", run on the list worker; its waits are woken
// by the device-changed event, and every command counts two progress units.
//
// A stop cannot cut a step that talks to the chip short (a half-programmed chip gains nothing
// from an abrupt end): the list ends once that step has ended, and only then reports the stop,
// saying what the chip was left without. A stop while the list waits for the chip is reported at
// once, and the list ends after its wait.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "tool/app/CUpdateOperation.h"

class COpKtRomUpdate : public CUpdateOperation {
public:
    static constexpr int opComplete = 6;

    static constexpr int errorNoList = -65535;
    static constexpr int errorWaitTimedOut = -65536;
    static constexpr int errorCannotOpen = 110;
    static constexpr int errorImageTooLarge = 111;

    COpKtRomUpdate(ostrel::OperationPanel* panel, std::shared_ptr<usb::Port> port, COpInfo* info);
    ~COpKtRomUpdate() override;

    static const wchar_t* OpStateName(int state);
    // The RAM-kernel command a "rklCmd" body names (ignoring case); 0 for any other body.
    static WORD RklCommandCode(const std::wstring& body);

    int GetDeviceState() override;
    bool KnowsPortDevice() const override;
    bool GoesOnFromServedChip() const override;

protected:
    void OnStart() override;
    bool IsDeviceEvent(int event) const override;
    void OnDeviceEvent(int event) override;
    bool ListStartsFrom(int state) const override;
    int RunList() override;
    void AfterFailureReport() override;
    bool StopAfterTheStepUnderWay() override;
    int RunCommand(const UCL::Command& command) override;

private:
    // A failure's words, led by the step that failed where nothing the chip said names it.
    std::wstring StepFailureWords(const std::wstring& step, int result) const;
    // Runs a command of the list; one that talks to the chip is the step under way meanwhile.
    int RunStep(const UCL::Command& command);
    void SetStepUnderWay(const std::wstring& step);
    // Reports a stop that waited for the step under way: the list ended after `done`, before
    // `next`.
    void ReportStopAfterStep(const UCL::Command& done, const UCL::Command& next);
    // A device command's result, or 121 when it failed because the chip gave no answer in time.
    int NoAnswerResult(int result) const;
    int DoFind(const UCL::Command& command);
    int DoBoot(const UCL::Command& command);
    int DoDeviceCommand(const UCL::Command& command);
    // A device command's result; when it failed on a word the chip answered, the step and that
    // answer are the failure's words.
    int SayWrongAnswer(const UCL::Command& command, int result);
    int DoJump();
    int DoRklCommand(const UCL::Command& command);
    // The state the list's first waiting command ("find" or "boot") waits for; the RAM kernel's
    // when none waits.
    int FirstAwaitedState() const;
    int DoProgram(const UCL::Command& command);
    // What the chip answered to the last status request, as words for a refusal or a wait that
    // found it in another state; empty when it answered nothing.
    std::wstring AnswerWords() const;

    // The first word of that answer (-1 when none came); written by whichever thread asks the
    // chip for its state.
    std::atomic<std::int64_t> m_statusWord{-1};
    // The run has told its chip to start an image (worker only): from then on the chip may leave
    // the bus on its own, as it restarts.
    bool m_startAsked = false;
    // The step that talks to the chip now (empty between steps and while the list waits), and
    // whether a stop waits for it to end; both under the lock.
    std::mutex m_stepLock;
    std::wstring m_stepUnderWay;
    bool m_stopAwaitsStep = false;
    // The failed command's words name its step already (worker only; cleared at each command).
    bool m_stepNamed = false;
};
