/*
 * Shows a log file page by page while its readings are counted in the background. show opens the
 * pages, sends the first one and starts the count, which runs in timed slices that each arm the
 * next until the total can be sent. The paging commands turn m_pages and pass the result to
 * sendTurned; only the way to the last page may take several slices, on a timer of its own. The
 * pages live from show to exit, and the commands and timers rely on them in between.
 */
#include "meter/screens/log/UiManagerLogFileViewerScreenState.h"

#include <algorithm>

#include "meter/core/StringManager.h"
#include "meter/core/TextConversion.h"
#include "meter/screens/ScreenKeys.h"
#include "meter/screens/ScreenTexts.h"
#include "meter/screens/log/LogFileDetails.h"
#include "meter/ui/ScreenNames.h"

namespace {

using Ui::ScreenParamValue;
using Column = LogFilePages::Column;

constexpr UINT pageDownText = 10316;
constexpr UINT pageUpText = 10315;
constexpr UINT totalText = 10311;
constexpr UINT timestampText = 10320;
constexpr UINT functionsText = 10324;
constexpr UINT xText = 10321;
constexpr UINT yText = 10322;
constexpr UINT sizeText = 10323;
constexpr UINT rowsText = 10325;
constexpr UINT noReadingsText = 10326;
constexpr UINT noDataText = 10328;
constexpr UINT statedTotalText = 10560;

constexpr int skipPages = 10;
// The next slice is due a millisecond later: a timer due at once would run in the same pass of the
// timers, and the loop would take nothing between the slices.
constexpr std::uint32_t countSlicePauseMs = 1;

Ui::ScreenParam textParam(const std::wstring& key, std::wstring text) {
    return ScreenParamValue::fromString(key, Ui::UiString(std::move(text)));
}

// `first`, then ten further lines: a sample column of the viewer.
std::wstring sampleColumn(const std::wstring& first, int rows) {
    // `rows` counts the further lines, each holding a single blank. Callers whose `first` already
    // has a title line above the number pass 9 instead of 10, so that both kinds of column come
    // out equally high.
    std::wstring text = first;
    for (int i = 0; i < rows; ++i) {
        text += L"\n ";
    }
    return text + L"\n";
}

// The size column leaves the switch for the last return, so that every path returns a key.
const std::wstring& columnKey(Column column) {
    switch (column) {
        case Column::timeStamp:
            return ScreenKey::TimeStamp;
        case Column::measuring:
            return ScreenKey::Measuring;
        case Column::function:
            return ScreenKey::Function;
        case Column::positionX:
            return ScreenKey::PositionX;
        case Column::positionY:
            return ScreenKey::PositionY;
        case Column::positionSize:
            break;
    }
    return ScreenKey::PositionSize;
}

// The columns depend on the file, so each optional one is looked up before its placeholder is
// filled.
bool hasColumn(const LogFilePages& pages, Column column) {
    const auto& columns = pages.columns();
    return std::find(columns.begin(), columns.end(), column) != columns.end();
}

}  // namespace

// Only the path is taken here; the pages and the count are created in show.
UiManagerLogFileViewerScreenState::UiManagerLogFileViewerScreenState(UiManager& manager,
                                                                     std::wstring path)
    : UiManager::State(manager, UiManager::internal),
      m_path(std::move(path)),
      m_countTimer(*manager.out()),
      m_lastPageTimer(*manager.out()) {}

// The timers stop before the objects are freed, because their callbacks use m_count and m_pages
// without testing for null.
void UiManagerLogFileViewerScreenState::exit() {
    m_countTimer.stop();
    m_lastPageTimer.stop();
    m_count.reset();
    m_pages.reset();
}

void UiManagerLogFileViewerScreenState::show() {
    // The commands reach m_pages through `this` when they run, so they can be built before the
    // pages exist. Next and previous pass true to sendTurned, the other turns false.
    Params params{
        ScreenParamValue::fromCommand(
            ScreenKey::NextPageCommand,
            pagingCommand(StringManager::loadString(pageDownText),
                          [this] { sendTurned(m_pages->nextPage(), true); })),
        ScreenParamValue::fromCommand(
            ScreenKey::PrevPageCommand,
            pagingCommand(StringManager::loadString(pageUpText),
                          [this] { sendTurned(m_pages->previousPage(), true); })),
        ScreenParamValue::fromBool(ScreenKey::IsPrevPageEnabled, false),
        ScreenParamValue::fromCommand(
            ScreenKey::FirstPageCommand,
            pagingCommand(L"", [this] { sendTurned(m_pages->firstPage(), false); })),
        ScreenParamValue::fromCommand(ScreenKey::LastPageCommand,
                                      pagingCommand(L"", [this] { lastPageSlice(); })),
        ScreenParamValue::fromCommand(
            ScreenKey::SkipFarwardCommand,
            pagingCommand(L"", [this] { sendTurned(m_pages->skipForward(skipPages), false); })),
        ScreenParamValue::fromCommand(
            ScreenKey::SkipBackwardCommand,
            pagingCommand(L"", [this] { sendTurned(m_pages->skipBackward(skipPages), false); })),
        textParam(ScreenKey::Total, StringManager::loadString(totalText)),
        textParam(ScreenKey::TotalNote, L""),
        textParam(ScreenKey::ReadingPlaceHolder, sampleColumn(L"-88.88e+00", 10)),
    };
    m_pages = std::make_unique<LogFilePages>(m_path);
    // Without a title line the function, position and size placeholders are left out of the
    // parameters.
    if (m_pages->titleFound()) {
        const bool position = hasColumn(*m_pages, Column::positionX);
        params.push_back(textParam(
            ScreenKey::FunctionPlaceHolder,
            hasColumn(*m_pages, Column::function)
                ? sampleColumn(StringManager::loadString(functionsText) + L"\n-88.88e+00", 9)
                : L""));
        params.push_back(
            textParam(ScreenKey::PositionPlaceHolder, position ? sampleColumn(L"-88.88", 10) : L""));
        params.push_back(textParam(ScreenKey::SizePlaceHolder,
                                   hasColumn(*m_pages, Column::positionSize)
                                       ? sampleColumn(StringManager::loadEnglishString(sizeText) + L"\n88.88", 9)
                                       : L""));
    }
    // The column parameters come from m_pages as well as from the page, so the pages must be
    // created before this call.
    addPageParams(params, m_pages->fillPage());
    sendScreen(Ui::logFileViewerScreen, std::move(params));
    // The count starts after the screen is sent, so the first page does not wait for a walk
    // through the whole file. Until sendTotal the total shows its caption alone. The count reads
    // the file through its own walk, apart from m_pages, so turning pages does not disturb it.
    m_count = std::make_unique<LogReadingCount>(m_path);
    m_countTimer.start([this] { countSlice(); }, 0);
}

void UiManagerLogFileViewerScreenState::countSlice() {
    // m_count keeps its place between calls, so the next slice goes on where this one ended. The
    // timer is armed again only while rows are left.
    if (!m_count->advance(LogReadingCount::Clock::now() + countSliceTime)) {
        m_countTimer.start([this] { countSlice(); }, countSlicePauseMs);
        return;
    }
    sendTotal(m_count->readings());
    // Nothing calls countSlice after this, as no timer was armed in this pass, so the count can
    // go.
    m_count.reset();
}

Ui::Command UiManagerLogFileViewerScreenState::pagingCommand(const std::wstring& text,
                                                           std::function<void()> turn) {
    // Any paging key first ends a search for the last page that is still running. Otherwise the
    // search would finish later and pull the user away from the page just chosen.
    return command(text, [this, turn = std::move(turn)] {
        m_lastPageTimer.stop();
        turn();
    });
}

// Runs first from the key's command and then from the timer until findEnd reports the end. The
// screen keeps its present page meanwhile. The timer calls this method directly, not through
// pagingCommand, since there is no other search to stop.
void UiManagerLogFileViewerScreenState::lastPageSlice() {
    if (!m_pages->findEnd(LogFilePages::Clock::now() + countSliceTime)) {
        m_lastPageTimer.start([this] { lastPageSlice(); }, countSlicePauseMs);
        return;
    }
    sendTurned(m_pages->lastPage(), false);
}

void UiManagerLogFileViewerScreenState::sendTotal(std::uint64_t readings) {
    // The total shown is the counted one. The stated one appears only in the note, and the note is
    // blank where totalOf gives none.
    const LogFileDetails::CountedTotal total = LogFileDetails::totalOf(readings, m_path);
    Params params{
        textParam(ScreenKey::Total, StringManager::loadString(totalText) + L" " + total.counted),
        textParam(ScreenKey::TotalNote,
                  total.stated.empty() ? L"" : ScreenTexts::format(statedTotalText, total.stated)),
    };
    send(std::make_unique<ToUiModule::SetScreenParams>(std::move(params), false));
}

void UiManagerLogFileViewerScreenState::addPageParams(Params& params,
                                                      const LogFilePages::Page& page) const {
    // Three cases: no rows at all, rows without a reading, and rows with readings. Only the last
    // shows a range of rows. The first also sets the total to 0 and disables both page keys,
    // without waiting for the count.
    if (page.rows == 0) {
        params.push_back(textParam(ScreenKey::Index, StringManager::loadString(noDataText)));
        params.push_back(textParam(ScreenKey::Total, StringManager::loadString(totalText) + L" 0"));
        params.push_back(ScreenParamValue::fromBool(ScreenKey::IsNextPageEnabled, false));
        params.push_back(ScreenParamValue::fromBool(ScreenKey::IsPrevPageEnabled, false));
    } else if (page.readings() == 0) {
        params.push_back(textParam(ScreenKey::Index, StringManager::loadString(noReadingsText)));
    } else {
        params.push_back(
            textParam(ScreenKey::Index, ScreenTexts::format(rowsText, page.first, page.last)));
    }
    const auto& columns = m_pages->columns();
    // columnTexts runs parallel to columns(), so index i must mean the same column in both. A page
    // without rows sends empty texts, which leaves out the column titles too.
    for (std::size_t i = 0; i < columns.size(); ++i) {
        params.push_back(textParam(columnKey(columns[i]),
                                   page.rows == 0 ? L"" : columnTitle(columns[i]) + page.columnTexts[i]));
    }
    params.push_back(ScreenParamValue::fromBool(ScreenKey::IsNextPageEnabled, page.hasNext));
}

// Each title ends with a line feed, so that the page's text for the column starts on the line
// below it.
std::wstring UiManagerLogFileViewerScreenState::columnTitle(Column column) const {
    switch (column) {
        case Column::timeStamp:
            return StringManager::loadString(timestampText) + L"\n";
        case Column::measuring:
            // The file's word, in the screen's language where the meter has the name.
            return measureModeNameOf(utf8ToWide(m_pages->measuring())) + L"\n";
        case Column::function:
            return StringManager::loadString(functionsText) + L"\n";
        case Column::positionX:
            return StringManager::loadString(xText) + L"\n";
        case Column::positionY:
            return StringManager::loadString(yText) + L"\n";
        case Column::positionSize:
            break;
    }
    return StringManager::loadEnglishString(sizeText) + L"\n";
}

void UiManagerLogFileViewerScreenState::sendTurned(const std::optional<LogFilePages::Page>& page,
                                                   bool alwaysPrevious) {
    // Without a page there is nothing new to show. Next and previous still go on, to send the
    // state of the previous key; the other turns send nothing.
    if (!page && !alwaysPrevious) {
        return;
    }
    Params params;
    if (page) {
        addPageParams(params, *page);
    }
    // page() is read after the turn, which the caller made while passing the argument. Going back
    // from page 1 to page 0 therefore disables the previous key at once.
    params.push_back(ScreenParamValue::fromBool(ScreenKey::IsPrevPageEnabled, m_pages->page() > 0));
    sendNewScreen(std::make_unique<ToUiModule::SetScreenParams>(std::move(params), false));
}
