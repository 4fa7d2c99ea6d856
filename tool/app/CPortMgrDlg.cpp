#include "tool/app/CPortMgrDlg.h"

#include <atomic>
#include <climits>
#include <mutex>

#include "platform/desktop/AnsiText.h"
#include "platform/kernel/Format.h"
#include "tool/app/OstrelMessages.h"
#include "tool/app/StandardOutput.h"
#include "tool/app/ToolStrings.h"

namespace {

// Shared by every panel: the flag "?Completed" reads, and the last progress values echoed.
struct Echoes {
    std::mutex lock;
    int lastMain = INT_MIN;
    int lastSecondary = 0;
};

Echoes& echoes() {
    static Echoes instance;
    return instance;
}

std::atomic<bool> g_operationsCompleted{false};

}  // namespace

CPortMgrDlg::CPortMgrDlg(CMainFrame* frame, int index) : m_frame(frame), m_index(index) {}

CPortMgrDlg::~CPortMgrDlg() = default;

BOOL CPortMgrDlg::Create() {
    if (!CreateEx()) {
        return FALSE;
    }
    {
        std::lock_guard lock(m_lock);
        m_view.drivesLabel = ostrel::loadString(ostrel::IDS_DRIVES_LABEL);
        m_view.secondaryVisible = false;
        // Without a port the panel stays unassigned, its data controls disabled.
        m_view.title = ostrel::formatString(ostrel::IDS_PANEL_TITLE_UNASSIGNED, GetLetter());
        m_view.enabled = false;
    }
    Changed();
    return TRUE;
}

std::wstring CPortMgrDlg::GetName() const { return platform::kernel::formatW(L"Panel %c", GetLetter()); }

bool CPortMgrDlg::HasPort() const { return false; }

int CPortMgrDlg::GetPanelState() const {
    std::lock_guard lock(m_lock);
    return m_state;
}

CPortMgrDlg::View CPortMgrDlg::GetView() const {
    std::lock_guard lock(m_lock);
    return m_view;
}

bool CPortMgrDlg::OperationsCompleted() { return g_operationsCompleted; }

void CPortMgrDlg::ResetEchoes() {
    std::lock_guard lock(echoes().lock);
    echoes().lastMain = INT_MIN;
    echoes().lastSecondary = 0;
    g_operationsCompleted = false;
}

void CPortMgrDlg::Echo(const std::wstring& text) {
    ostrel::writeStandardOutput("#" + platform::desktop::wideToAnsi(text) + "\r\n");
}

void CPortMgrDlg::UpdateProgress(const wchar_t* text, int step, int subMaximum, int subPosition) {
    {
        std::lock_guard lock(m_lock);
        if (text) {
            m_view.result = text;
            Echo(text);
        }
        const int position = m_view.mainPosition + step;
        m_view.mainPosition = position < 0 ? 0 : position;
        {
            auto& shared = echoes();
            std::lock_guard echoLock(shared.lock);
            if (position != shared.lastMain && position >= 0 && position <= 15) {
                // As the readers of these lines expect it, though only right for 15 units.
                const int percent = static_cast<int>(position * 6.0 / 90.0 * 100.0);
                ostrel::writeStandardOutput("GProgress " + std::to_string(percent) + " %\r\n");
            }
            shared.lastMain = position;
        }
        if (step == 10000) {
            m_view.mainColor = green;
        }
        if (subMaximum == -1) {
            m_view.secondaryVisible = false;
        } else if (subMaximum > 0) {
            m_view.secondaryRange = subMaximum;
            m_view.secondaryPosition = subPosition;
            m_view.secondaryVisible = true;
            const int percent = static_cast<int>(static_cast<double>(subPosition) / subMaximum * 100.0);
            auto& shared = echoes();
            std::lock_guard echoLock(shared.lock);
            if (percent != shared.lastSecondary) {
                std::string lines;
                if (percent < shared.lastSecondary) {
                    lines = "T_New_State " + std::to_string(percent) + " %\r\n";
                }
                ostrel::writeStandardOutput(lines + "TProgress " + std::to_string(percent) + " %\r\n");
                shared.lastSecondary = percent;
            }
        }
    }
    Changed();
}

void CPortMgrDlg::AddRunTime(DWORD milliseconds) {
    std::lock_guard lock(m_lock);
    m_runTime += milliseconds;
}

LRESULT CPortMgrDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == ostrel::WM_PORT_PANEL_EVENT) {
        // A panel without a port ignores every value.
        return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}
