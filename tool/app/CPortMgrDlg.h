#pragma once
// A port panel: one USB port in the main window, lettered A, B, C… It shows the panel's title,
// the drive letters of the device on its port, a status line, a progress and result text, the
// main bar (the sum of its operations' progress) and a thin secondary bar (one long device
// command), and echoes status and progress lines on standard output.
//
// The panel's state and progress are changed from the window thread and from the operations'
// threads: every change happens under the panel's lock, and the view is told to refresh.

#include <mutex>
#include <string>

#include "platform/desktop/Wnd.h"
#include "platform/gdi/GdiTypes.h"
#include "tool/app/ModelNotifier.h"

class CMainFrame;

class CPortMgrDlg : public CWnd, public ostrel::ModelNotifier {
public:
    static constexpr int IDC_TITLE = 1001;
    static constexpr int IDC_DRIVES_LABEL = 1006;
    static constexpr int IDC_DRIVES = 1004;
    static constexpr int IDC_STATUS = 1055;
    static constexpr int IDC_RESULT = 1005;
    static constexpr COLORREF blue = 0xCC6A09;   // RGB 9, 106, 204
    static constexpr COLORREF green = 0x0BD94E;  // RGB 78, 217, 11
    static constexpr COLORREF red = 0x0000FF;    // RGB 255, 0, 0

    enum PanelState { stateUnrecognised = 0, stateMonitoring = 1, stateOperating = 2, stateFinished = 3 };

    // What the view shows, read whole under the panel's lock.
    struct View {
        std::wstring title;
        std::wstring drivesLabel;
        std::wstring drives;
        std::wstring status;
        std::wstring result;
        int mainRange = 0;
        int mainPosition = 0;
        COLORREF mainColor = blue;
        bool secondaryVisible = false;
        int secondaryRange = 0;
        int secondaryPosition = 0;
        bool enabled = false;
    };

    CPortMgrDlg(CMainFrame* frame, int index);
    ~CPortMgrDlg() override;

    BOOL Create();

    int GetIndex() const { return m_index; }
    wchar_t GetLetter() const { return static_cast<wchar_t>(L'A' + m_index); }
    // "Panel %c": the first field of every log line, and the settings section.
    std::wstring GetName() const;
    int GetNumber() const { return m_index; }
    bool HasPort() const;
    int GetPanelState() const;
    View GetView() const;

    // From the operations' threads.
    void UpdateProgress(const wchar_t* text, int step, int subMaximum, int subPosition);
    void AddRunTime(DWORD milliseconds);

    // The process-wide values the panels share.
    static bool OperationsCompleted();
    static void ResetEchoes();

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    static void Echo(const std::wstring& text);

    CMainFrame* m_frame;
    const int m_index;
    mutable std::recursive_mutex m_lock;
    View m_view;
    int m_state = stateMonitoring;
    DWORD m_runTime = 0;
};
