#include "meter/screens/log/UiManagerLogFilesScreenState.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <boost/regex.hpp>

#include "meter/core/Date.h"
#include "meter/core/LazyRegex.h"
#include "meter/core/Month.h"
#include "meter/core/StringManager.h"
#include "meter/screens/CountedText.h"
#include "meter/screens/ScreenKeys.h"
#include "meter/screens/ScreenTexts.h"
#include "meter/screens/log/LogFileDetails.h"
#include "meter/ui/ScreenNames.h"

namespace {

using Ui::ScreenParamValue;

constexpr CountedText loggedReadingsText{10318, 10650, 10651};
constexpr UINT overrangeText = 10319;
constexpr UINT notALogText = 10652;

Ui::ScreenParam textParam(const std::wstring& key, std::wstring text) {
    return ScreenParamValue::fromString(key, Ui::UiString(std::move(text)));
}

// The writer's start line: day, month, year "at" hour, minute, second.
const LazyWRegex loggedPattern(LR"((\d\d)/(\d\d)/(\d{4}) at (\d\d:\d\d:\d\d))");

// When the file was logged, as the meter writes a date and time on its other screens (the
// instrument settings' clock): the file's day-first numbers and its English "at" would read
// otherwise beside them. The file's own text, as it stands after its colon, where it holds no date
// the meter could have written.
std::wstring loggedText(const std::wstring& logged) {
    boost::wsmatch match;
    if (!boost::regex_match(logged, match, *loggedPattern)) {
        return logged;
    }
    const int day = std::stoi(match[1].str());
    const int month = std::stoi(match[2].str());
    const int year = std::stoi(match[3].str());
    if (month < 1 || month > 12 || year < 1 || day < 1 ||
        day > daysInMonth(year, monthFromNumber(month))) {
        return logged;
    }
    return Date(year, monthFromNumber(month), day).toString() + L" " + match[4].str();
}

}  // namespace

UiManagerLogFilesScreenState::UiManagerLogFilesScreenState(UiManager& manager)
    : UiManager::State(manager, UiManager::internal), m_openedFile(manager.openedLogFile()) {}

void UiManagerLogFilesScreenState::show() {
    Params params{ScreenParamValue::fromBool(ScreenKey::SensorDisconnected,
                                             m_out->headSettings().mode == nullptr)};
    if (!m_out->logFolder(m_logFolder)) {
        sendNewScreen(std::make_unique<ToUiModule::SetOverlayView>(Ui::logDiskOnKeyDisconnectedScreen));
        return;
    }
    m_files = m_out->listLogFiles();
    std::vector<Ui::UiString> names(m_files.begin(), m_files.end());
    params.push_back(ScreenParamValue::fromStringList(ScreenKey::Files, names));
    // The file opened last stays chosen while it is in the list; else the first is.
    const auto opened = std::find(m_files.begin(), m_files.end(), m_openedFile);
    m_selectedFileIndex = opened == m_files.end() ? 0 : static_cast<double>(opened - m_files.begin());
    addFileDetails(params);
    params.push_back(textParam(ScreenKey::FilesFoundValue, std::to_wstring(m_files.size())));
    params.push_back(textParam(ScreenKey::ReadingsPlaceholder, L"-88.88WW/cm\u00B2"));
    params.push_back(bindEditable(ScreenKey::SelectedFileIndex, m_selectedFileIndex));
    params.push_back(
        ScreenParamValue::fromCommand(ScreenKey::OpenFile, command(L"", [this] { openFile(); })));
    params.push_back(ScreenParamValue::fromBool(ScreenKey::HasFiles, !m_files.empty()));
    params.push_back(bindEditable(ScreenKey::SelectedFileIndex, m_selectedFileIndex));
    sendScreen(Ui::logFilesScreen, std::move(params));
}

void UiManagerLogFilesScreenState::screenParamChanged(const FromUiModule::ScreenParamChanged& message) {
    UiManager::State::screenParamChanged(message);
    Params params;
    addFileDetails(params);
    if (!params.empty()) {
        sendNewScreen(std::make_unique<ToUiModule::SetScreenParams>(std::move(params), false));
    }
}

const std::wstring* UiManagerLogFilesScreenState::selectedFile() const {
    if (!(m_selectedFileIndex >= 0.0 && m_selectedFileIndex < static_cast<double>(m_files.size()))) {
        return nullptr;
    }
    return &m_files[static_cast<std::size_t>(m_selectedFileIndex)];
}

void UiManagerLogFilesScreenState::addFileDetails(Params& params) const {
    const std::wstring* file = selectedFile();
    if (file == nullptr) {
        return;
    }
    const LogFileDetails details = LogFileDetails::read(m_logFolder + L"\\" + *file);
    const bool isLog = details.isLog();
    // A file that is no log has no figures to show: it is named so, and the figures' labels go.
    params.push_back(
        textParam(ScreenKey::NumOfReadingsValue, isLog ? loggedReadingsText.format(details.total)
                                                       : StringManager::loadString(notALogText)));
    params.push_back(textParam(ScreenKey::DurationValue, details.duration));
    params.push_back(textParam(ScreenKey::MaxValue, details.maximum));
    params.push_back(textParam(ScreenKey::MinValue, details.minimum));
    params.push_back(textParam(ScreenKey::AvgValue, details.average));
    params.push_back(textParam(ScreenKey::StdValue, details.deviation));
    params.push_back(
        textParam(ScreenKey::OverValue,
                  isLog ? ScreenTexts::format(overrangeText, details.overrange) : std::wstring()));
    params.push_back(textParam(ScreenKey::StartValue, loggedText(details.logged)));
    params.push_back(ScreenParamValue::fromBool(ScreenKey::IsLogFile, isLog));
}

void UiManagerLogFilesScreenState::openFile() {
    if (const std::wstring* file = selectedFile()) {
        m_openedFile = *file;
        goToLogFileViewerScreen(m_logFolder + L"\\" + *file);
    }
}
