#pragma once
// The tool's application object. Start-up answers other copies that use its settings file (the
// program holds them off before, SingleInstance), registers
// the main window's class, starts the component model, loads the tool's version resource, builds
// the hidden log window, the configuration sheet (which loads the profiles) and the main frame,
// and activates the frame hidden, which starts the standard-input reader. Shut-down takes them
// down in the reverse order. Everything runs on the user-interface thread.

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>

#include "tool/app/CConfigMgrSheet.h"
#include "tool/app/CLogMgrDlg.h"
#include "tool/app/CMainFrame.h"
#include "tool/app/CVersionResourceReader.h"
#include "tool/app/SingleInstance.h"
#include "tool/app/StdinCommandReader.h"

class CQsOstrelApp {
public:
    // `instance` holds `settingsFile` for this copy and outlives the application; `stdinFd` is
    // read for commands (-1: none).
    CQsOstrelApp(std::filesystem::path settingsFile, SingleInstance& instance, int stdinFd);
    ~CQsOstrelApp();
    CQsOstrelApp(const CQsOstrelApp&) = delete;
    CQsOstrelApp& operator=(const CQsOstrelApp&) = delete;

    // The command line is compared whole with "/TestLoop", ignoring case. False ends the process
    // (a part could not be made).
    BOOL InitInstance(const std::wstring& commandLine);
    // The user-interface loop, until the main window is gone.
    int Run();
    // The program's exit status: 0, or exitRunsStopped.
    int ExitInstance();
    // From any thread (a stop signal): stops the runs as Stop does and ends the loop once they
    // are idle and logged; a second call ends it at once.
    void Terminate();

    // The exit status when a stop signal came while a panel still ran its operations.
    static constexpr int exitRunsStopped = 3;

    // The process-wide test-loop flag.
    static bool IsTestLoop();
    static void SetTestLoop(bool on);

    // The About command: the splash window with the product's name, version and rights.
    void OnAppAbout();

    CMainFrame* GetMainFrame() const { return m_frame.get(); }
    CConfigMgrSheet* GetSheet() const { return m_sheet.get(); }
    CLogMgrDlg* GetLogWindow() const { return m_logWindow.get(); }
    const CVersionResourceReader& GetVersion() const { return m_version; }
    // The three lines the About splash shows.
    std::wstring AboutLine(int index) const;

private:
    std::filesystem::path m_settingsFile;
    int m_stdinFd;
    SingleInstance& m_instance;
    bool m_classRegistered = false;
    CVersionResourceReader m_version;
    bool m_hasVersion = false;
    std::unique_ptr<CLogMgrDlg> m_logWindow;
    std::unique_ptr<CConfigMgrSheet> m_sheet;
    std::unique_ptr<CMainFrame> m_frame;
    std::unique_ptr<StdinCommandReader> m_stdinReader;
    std::atomic<HWND> m_frameWindow{nullptr};
};
