/*
 * Reads the kind word of a reply, hands the text after it to the matching setting class, and turns
 * later selections and edits into head commands. The option texts in m_values are the common
 * state: selecting checks an index against them, and the editor reads them through its owner.
 * After construction nothing here changes the texts or the current index, so sending a command
 * leaves the setting as it was. Places count from 0 here and from 1 on the head: listIndex takes
 * the one off, and the commands that name a place add it back.
 */
#include "meter/head/WavelengthSetting.h"

#include <boost/regex.hpp>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cwchar>

#include "meter/core/FatalCheck.h"
#include "meter/core/LazyRegex.h"
#include "meter/core/StringManager.h"
#include "meter/core/TextConversion.h"
#include "meter/head/AmModule.h"
#include "meter/head/ToAmModule.h"

namespace {

constexpr UINT notAvailableText = 10062;

// The search is not anchored, so text before the star is skipped, and the trailing blanks are
// consumed with the kind word.
const LazyRegex kindPattern(R"(\*\s*(CONTINUOUS|DISCRETE|N/A)\s*)");
const LazyRegex discreteHeadPattern(R"(^\s*(\S+)\s*)");
const LazyRegex continuousHeadPattern(R"(^\s*(\S+)\s+(\S+)\s+(\S+)\s*)");
const LazyRegex whiteSpace(R"(\s+)");

// A decimal integer as the head writes it: its leading digits, 0 when there are none.
int integerOf(const std::string& text) {
    // strtol sets errno only on failure, so an old ERANGE would otherwise pass for an overflow.
    // The limits are compared as well because long may be wider than int: "3000000000" gives
    // INT_MAX either way.
    errno = 0;
    long value = std::strtol(text.c_str(), nullptr, 10);
    if (errno == ERANGE || value > INT_MAX || value < INT_MIN) {
        return value < 0 ? INT_MIN : INT_MAX;
    }
    return static_cast<int>(value);
}

std::vector<std::wstring> widenedPieces(const std::string& text) {
    std::vector<std::wstring> pieces;
    // The -1 asks for the text between the matches. Leading white space yields an empty first
    // piece, which the length test drops.
    boost::sregex_token_iterator it(text.begin(), text.end(), whiteSpace, -1);
    for (boost::sregex_token_iterator end; it != end; ++it) {
        if (it->length() > 0) {
            pieces.push_back(widen(it->str()));
        }
    }
    return pieces;
}

// The head counts its places from 1; an index it reports outside the list names none.
std::int32_t listIndex(int headIndex, std::size_t count) {
    // Widened before subtracting, so that INT_MIN cannot overflow. With three options, 1 becomes
    // 0, while 0 and 4 both become -1.
    std::int64_t index = std::int64_t{headIndex} - 1;
    return index >= 0 && static_cast<std::size_t>(index) < count ? static_cast<std::int32_t>(index)
                                                                 : -1;
}

bool isListed(std::int32_t index, std::size_t count) {
    return index >= 0 && static_cast<std::size_t>(index) < count;
}

}  // namespace

std::unique_ptr<WavelengthSetting> WavelengthSetting::create(AmModule& module,
                                                             const std::string& reply) {
    boost::smatch match;
    if (!boost::regex_search(reply, match, *kindPattern)) {
        return nullptr;
    }
    std::string rest = match.suffix();
    if (match[1] == "CONTINUOUS") {
        return std::make_unique<ContinuousWavelengthSetting>(module, rest);
    }
    if (match[1] == "DISCRETE") {
        return std::make_unique<DiscreteWavelengthSetting>(module, rest);
    }
    return std::make_unique<NoWavelengthSetting>();
}

int WavelengthSetting::wavelengthOf(const std::wstring& text) {
    if (text == L"NONE") {
        return 0;
    }
    if (text.find(L'.') != std::wstring::npos) {
        // To the nearest nanometre: read in binary, 1.001 is a hair below 1.001 and cut down it
        // would name 1000 nm.
        double micrometres = std::wcstod(text.c_str(), nullptr);
        double nanometres = std::round(micrometres * 1000.0);
        // Infinity and NaN fail these comparisons too and give 0; casting a double that does not
        // fit an int would be undefined.
        return nanometres > INT_MIN && nanometres < INT_MAX ? static_cast<int>(nanometres) : 0;
    }
    return integerOf(narrow(text));
}

void WavelengthListSetting::select(std::int32_t index) {
    // The result is kept so that an unlisted index sends nothing even if the check returns. Index
    // 0 goes out as WI with 1.
    bool listed = isListed(index, m_values.size());
    checkCondition(listed, "index < m_values.size()", "WavelengthSetting.cpp", __LINE__);
    if (listed) {
        send(std::make_unique<ToAmModule::WiCommand>(index + 1));
    }
}

// Straight into the head module's queue: session 0 is taken whatever the manager's session.
void WavelengthListSetting::send(std::unique_ptr<ToAmModule::Message> command) const {
    command->sessionId = 0;
    m_module.sendMessage(std::move(command));
}

DiscreteWavelengthSetting::DiscreteWavelengthSetting(AmModule& module, const std::string& text)
    : WavelengthListSetting(module) {
    boost::smatch match;
    if (!boost::regex_search(text, match, *discreteHeadPattern)) {
        m_currentIndex = -1;
        return;
    }
    m_values = widenedPieces(match.suffix());
    // An index without wavelengths still gets one option. This comes before listIndex, which needs
    // the final count: a text of just "1" then selects place 0 instead of none.
    if (m_values.empty()) {
        m_values.push_back(L"NONE");
    }
    m_currentIndex = listIndex(integerOf(match[1]), m_values.size());
}

ContinuousWavelengthSetting::ContinuousWavelengthSetting(AmModule& module, const std::string& text)
    : WavelengthListSetting(module) {
    boost::smatch match;
    if (!boost::regex_search(text, match, *continuousHeadPattern)) {
        m_currentIndex = -1;
        return;
    }
    // Both limits must be set before the loop below, since inRange reads them.
    m_minWavelength = integerOf(match[1]);
    m_maxWavelength = integerOf(match[2]);
    m_values = widenedPieces(match.suffix());
    // A place the head holds outside its range shows the range's start: it is what the head
    // measures with there.
    for (std::wstring& value : m_values) {
        // With a range of 400 to 1100, "1200" becomes "400" and "1.064" keeps its text. "NONE" is
        // tested first because it reads as 0 and would be replaced like a wavelength below the
        // range. Places are rewritten, not removed, so the head's index still fits.
        if (value != L"NONE" && !inRange(wavelengthOf(value))) {
            value = std::to_wstring(m_minWavelength);
        }
    }
    m_currentIndex = listIndex(integerOf(match[3]), m_values.size());
}

int ContinuousWavelengthEditor::minWavelength() const {
    return m_owner->m_minWavelength;
}

int ContinuousWavelengthEditor::maxWavelength() const {
    return m_owner->m_maxWavelength;
}

int ContinuousWavelengthEditor::valueAt(std::int32_t index) const {
    const std::vector<std::wstring>& values = m_owner->m_values;
    bool listed = isListed(index, values.size());
    checkCondition(listed, "index < m_owner->m_values.size()", "WavelengthSetting.cpp", __LINE__);
    return listed ? WavelengthSetting::wavelengthOf(values[static_cast<std::size_t>(index)]) : 0;
}

void ContinuousWavelengthEditor::setWavelength(std::int32_t index, int wavelength) {
    bool listed = isListed(index, m_owner->m_values.size());
    checkCondition(listed, "index < m_owner->m_values.size()", "WavelengthSetting.cpp", __LINE__);
    // 0 is let through although it may lie outside the range, because it asks for erasure.
    bool valid = m_owner->inRange(wavelength) || wavelength == 0;
    checkCondition(valid,
                   "(value >= m_owner->m_minWavelength && value <= m_owner->m_maxWavelength) || "
                   "value == 0",
                   "WavelengthSetting.cpp", __LINE__);
    if (!listed || !valid) {
        return;
    }
    if (wavelength == 0) {
        erase(index);
    } else if (index == m_owner->m_currentIndex) {
        // WL carries no place, only the wavelength, so it serves just the current one.
        m_owner->send(std::make_unique<ToAmModule::WlCommand>(wavelength));
    } else {
        // An occupied place is erased before it is written: 1064 for index 2 sends WE with 3, then
        // WD with 3 and 1064. An empty place reads as 0 and gets only the WD.
        if (valueAt(index) != 0) {
            m_owner->send(std::make_unique<ToAmModule::WeCommand>(index + 1));
        }
        m_owner->send(std::make_unique<ToAmModule::WdCommand>(index + 1, wavelength));
    }
}

// The head needs a current wavelength: before the current place goes, another place in range
// becomes current; without one, nothing is erased.
void ContinuousWavelengthEditor::erase(std::int32_t index) {
    if (index == m_owner->m_currentIndex) {
        const std::vector<std::wstring>& values = m_owner->m_values;
        std::int32_t other = -1;
        // Takes the first match. With places 1064, NONE, 532, a range of 400 to 1100 and place 0
        // current, NONE reads as 0 and is passed over, so WI goes out with 3, then WE with 1.
        for (std::size_t i = 0; i < values.size() && other < 0; ++i) {
            if (static_cast<std::int32_t>(i) != index &&
                m_owner->inRange(WavelengthSetting::wavelengthOf(values[i]))) {
                other = static_cast<std::int32_t>(i);
            }
        }
        if (other < 0) {
            return;
        }
        m_owner->send(std::make_unique<ToAmModule::WiCommand>(other + 1));
    }
    m_owner->send(std::make_unique<ToAmModule::WeCommand>(index + 1));
}

NoWavelengthSetting::NoWavelengthSetting() {
    m_values.push_back(StringManager::loadString(notAvailableText));
}
