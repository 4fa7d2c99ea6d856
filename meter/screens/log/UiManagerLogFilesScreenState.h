#pragma once
// The log files screen: the log files of the removable disk's log folder, the summary of the
// selected one, and the way into the log file viewer. It never changes a file. Main thread.

#include <string>
#include <vector>

#include "meter/screens/UiManagerState.h"

class UiManagerLogFilesScreenState : public UiManager::State {
public:
    explicit UiManagerLogFilesScreenState(UiManager& manager);

    void screenParamChanged(const FromUiModule::ScreenParamChanged& message) override;
    void show() override;

private:
    // The file the selection names; none for an index outside the list (the display reports
    // any number, NaN included).
    const std::wstring* selectedFile() const;
    void addFileDetails(Params& params) const;
    void openFile();

    double m_selectedFileIndex = 0;
    // The machine's, which outlives this screen.
    std::wstring& m_openedFile;
    std::vector<std::wstring> m_files;
    std::wstring m_logFolder;
};
