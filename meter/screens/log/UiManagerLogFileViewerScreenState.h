#pragma once
// The log file viewer: the data rows of one log file, ten at a time in columns (time stamp,
// reading, and where the file has them the function value and the beam position), with paging by
// one or ten pages and to either end. The file stays open, shared, while the screen is shown.
// The total counts the readings the file's rows hold (the rows the title numbers), which takes a
// walk over the whole file: it follows the first page, counted a slice of a few milliseconds per
// turn of the main loop, so that a long log shows its first rows at once and keys, head replies
// and host commands are taken while it is counted.
// "Last" finds the end of the file the same way, a slice per turn; another paging key meanwhile
// turns from the page shown and gives the search up. Main thread.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "meter/core/TimerInterface.h"
#include "meter/screens/UiManagerState.h"
#include "meter/screens/log/LogFilePages.h"
#include "meter/screens/log/LogReadingCount.h"

class UiManagerLogFileViewerScreenState : public UiManager::State {
public:
    // What one turn of the main loop gives the count: the turn stays far below the 20 ms in which
    // keys and host commands must be taken.
    static constexpr std::chrono::milliseconds countSliceTime{4};

    UiManagerLogFileViewerScreenState(UiManager& manager, std::wstring path);

    void exit() override;
    void show() override;

private:
    void addPageParams(Params& params, const LogFilePages::Page& page) const;
    std::wstring columnTitle(LogFilePages::Column column) const;
    // Sends the page a command turned to, if any; with `alwaysPrevious`, the state of the
    // previous-page command also when nothing was turned.
    void sendTurned(const std::optional<LogFilePages::Page>& page, bool alwaysPrevious);
    // One slice of the count, then the next turn's, or the total once the count is done.
    void countSlice();
    // One slice of the search for the last page, then the next turn's, or the page once found.
    void lastPageSlice();
    // A paging command's action: it gives up a search for the last page still under way.
    Ui::Command pagingCommand(const std::wstring& text, std::function<void()> turn);
    // The readings the file's rows hold, and a note where its summary says otherwise.
    void sendTotal(std::uint64_t readings);

    std::wstring m_path;
    std::unique_ptr<LogFilePages> m_pages;
    std::unique_ptr<LogReadingCount> m_count;
    Timer m_countTimer;
    Timer m_lastPageTimer;
};
