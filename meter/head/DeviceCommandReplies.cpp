// The receiving half of the head vocabulary: the pattern a good reply must contain and the values
// taken out of it. Every pattern is searched for anywhere in the reply. Numbers convert as the C
// library converts them: text without a number reads as 0.

#include <algorithm>
#include <boost/regex.hpp>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "meter/core/LazyRegex.h"
#include "meter/core/Month.h"
#include "meter/core/TextConversion.h"
#include "meter/head/DeviceCommand.h"

namespace DeviceCommand {

namespace {

// In the order of the command table; each is compiled by its first reply (LazyRegex.h).
const LazyRegex acknowledgementPattern(R"(\*)");
// The minor part must be exactly two digits, which lets Ve::parseReply join both parts into one
// number without knowing their lengths.
const LazyRegex vePattern(R"(\*(SA|AM|DA)(\d+)\.(\d{2}))");
const LazyRegex iiPattern(R"(\*\s*\S+\s+(\S+)\s+\S+)");
// The third group takes exactly twelve characters, blanks included, so a name made of several
// words stays whole. The hexadecimal word after it is the capability mask.
const LazyRegex hiPattern(R"(\*\s*([[:alpha:]]{2})\s+(\S+)\s+(.{12})\s+([[:xdigit:]]+))");
const LazyRegex htPattern(R"(\*\s*([[:alpha:]]{2}))");
const LazyRegex vhPattern(R"(\*(RV|PY)(\d+)\.(\d{2}))");
const LazyRegex arPattern(R"(\*\s*(\S+)\s+)");
const LazyRegex guPattern(R"(\*\s*(\S+))");
const LazyRegex siPattern(R"(\*\s*(\S+))");
const LazyRegex bi2Pattern(R"(\*\s*(\S+)\s*(\S+))");
const LazyRegex bi5Pattern(R"(\*\s*(\S+)\s*(\S+))");
const LazyRegex gePattern(R"(\*\s*([[:xdigit:]]+))");
const LazyRegex rrPattern(R"(\*\s*(\S+))");
const LazyRegex saPattern(R"(\*\s*(\S+))");
const LazyRegex integerPattern(R"(\*\s*(\S+))");
const LazyRegex hrrlPattern(R"(\*\s*([^\r\n|^\r|^\n]+))");
const LazyRegex zaPattern(R"(\*\s*(ZEROING ABORTED|ZEROING NOT STARTED))");
const LazyRegex zePattern(R"(\*)");
const LazyRegex zqPattern(
    R"(\*\s*(ZEROING ABORTED|ZEROING IN PROGRESS|ZEROING NOT STARTED|ZEROING COMPLETED|ZEROING FAILED))");
const LazyRegex zsPattern(R"(\*\s*(SAVED))");
const LazyRegex mmPattern(R"(\*\s*(\S+)\s*)");
// White space is required after the number, so the match ends where the list starts and
// match.suffix() holds nothing but the options.
const LazyRegex optionListPattern(R"(\*\s*(\S+)\s+)");
const LazyRegex utPattern(R"(\*\s*(\S+)\s+(\S+)\s+(\S+))");
const LazyRegex wiBadWavelengthPattern(R"(\?\s*(BAD WL|WAVELENGTH OUT OF RANGE))");
const LazyRegex wiNoWavelengthPattern(
    R"(\?\s*(NO WL DEFINED AT INDEX|NO WAVELENGTH DEFINED AT SELECTED INDEX))");
const LazyRegex dsPattern(R"(\*\s*(\S+)\s+)");
const LazyRegex rqPattern(R"(\*\s*(\S+))");
const LazyRegex rqNotSupportedPattern(R"(\?\s*(NOT SUPPORTED))");
const LazyRegex dcPattern(R"(\*\s*(\d+)-(\d+)-(\d+)\s+(\d+)-(\d+)-(\d+))");
// The last three values are optional. One that is absent leaves its group unmatched, which
// converts to an empty text and so reads as 0.
const LazyRegex cqPattern(R"(\*\s*(\S+)(?:\s+(\S+))?(?:\s+(\S+))?(?:\s+(\S+))?)");
const LazyRegex xpPattern(R"(s*(\*))");
const LazyRegex switchPattern(R"(\*\s*(\S+))");
const LazyRegex epPattern(R"(\*\s*(\d+))");
const LazyRegex aapcPattern(R"(\*\s*(\S+))");
const LazyWRegex microPrefixPattern(LR"(([0-9.]+)u(\S+))");
// NONE leaves both groups unmatched, and that is how applyAveragingRule recognises it. Otherwise
// group 1 is the number and group 2 the unit: "1.5min" gives "1.5" and "min".
const LazyWRegex averagingOptionPattern(LR"(NONE|(\d+(?:\.\d+)?)((sec)|(min)|(hour)))");

// The head's numbers are 32-bit: a value beyond that range reads as the nearest 32-bit one, as the
// head's own C library reads it.
int saturated(std::int64_t value) {
    // The clamp works in 64 bits and comes before the cast, so 3000000000 becomes 2147483647
    // instead of wrapping to a negative number.
    return static_cast<int>(std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(),
                                                     std::numeric_limits<int>::max()));
}

// Base 10 is fixed, so leading zeros do not turn a number octal: "010" reads as 10. Text after the
// digits is ignored, and strtoll itself stops at the 64-bit limits before saturated() narrows the
// result.
int toInteger(const std::string& text) { return saturated(std::strtoll(text.c_str(), nullptr, 10)); }

std::uint32_t toHex(const std::string& text) {
    return static_cast<std::uint32_t>(std::strtoul(text.c_str(), nullptr, 16));
}

double toReal(const std::string& text) {
    return std::strtod(text.c_str(), nullptr);
}

// The match holds iterators into the reply, not copies, so the reply must stay alive and unchanged
// for as long as the match is read.
bool search(const std::string& reply, boost::smatch& match, const boost::regex& pattern) {
    return boost::regex_search(reply, match, pattern);
}

bool contains(const std::string& reply, const boost::regex& pattern) {
    return boost::regex_search(reply, pattern);
}

// The white space of "\s" in the C locale.
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The text cut at every run of white space; no empty pieces.
std::vector<std::string> splitAtWhitespace(const std::string& text) {
    std::vector<std::string> pieces;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && isBlank(text[i])) {
            ++i;
        }
        std::size_t start = i;
        while (i < text.size() && !isBlank(text[i])) {
            ++i;
        }
        // Trailing white space brings the outer loop round once more with nothing left to collect;
        // without this test it would add an empty piece, which would count as an option.
        if (i > start) {
            pieces.emplace_back(text, start, i - start);
        }
    }
    return pieces;
}

// An index of 1 or more must name one of the options.
bool indexFits(int index, std::size_t optionCount) {
    // The comparison with 1 comes first, so a negative index never reaches the unsigned cast.
    // Index 0 passes even for an empty list, which is why the callers test for an empty list
    // themselves.
    return index < 1 || static_cast<std::size_t>(index) < optionCount;
}

// Day, month (1 to 12) and year as the head writes them; empty unless it is a real day.
std::optional<Date> calendarDate(int day, int month, int year) {
    // The month is checked before monthFromNumber and daysInMonth see it, and the order of the
    // tests must keep it so. 31-2-2020 passes the first tests and fails on the length of the
    // month.
    if (year <= 0 || month < 1 || month > 12 || day < 1 ||
        day > daysInMonth(year, monthFromNumber(month))) {
        return std::nullopt;
    }
    return Date(year, monthFromNumber(month), day);
}

constexpr std::int64_t maxThresholdPercents = 100;

// Maps the two-letter code of an HT reply to a head type number. An unknown code gives 1, the
// number Hi::headTypeOf gives for "XX"; the other results here do not occur in that function.
int headTypeOfSubType(const std::string& code) {
    if (code == "CP")
        return 11;
    if (code == "RV")
        return 3;
    if (code == "QN")
        return 4;
    if (code == "RM")
        return 6;
    if (code == "LX")
        return 7;
    if (code == "LM")
        return 8;
    return 1;
}

// The averaging rule: every option must be NONE or a number with a unit; the text is rewritten
// for the screen and the period in milliseconds recorded.
bool applyAveragingRule(SettingDescription& setting) {
    // Each accepted option adds one period, so periods[i] belongs to options[i] if both lists
    // started out level. A refused option ends the loop at once and leaves the earlier ones
    // already rewritten, so the setting is not usable after false.
    for (std::wstring& option : setting.options) {
        boost::wsmatch match;
        if (!boost::regex_match(option, match, *averagingOptionPattern)) {
            return false;
        }
        if (!match[1].matched) {
            // NONE has a period of 0 and keeps its text.
            setting.periods.push_back(0);
            continue;
        }
        // Number and unit are copied out before the option is assigned below, because the match
        // points into that same string.
        std::wstring number = match[1].str();
        std::wstring unit = match[2].str();
        // The pattern admits three units, so what is neither sec nor min is hour. "1.5min" gives
        // 1.5 * 60000 = 90000 ms.
        double factor = unit == L"sec" ? 1000.0 : unit == L"min" ? 60000.0 : 3600000.0;
        // To the nearest millisecond (read in binary, 2.3 is a hair below 2.3, and cut down the
        // period would lose one); a period beyond 32 bits reads as the largest one, as the head's
        // processor converts it.
        double period = std::round(std::wcstod(number.c_str(), nullptr) * factor);
        // The limit is applied while the value is still a double, since converting a double beyond
        // the int range is undefined. "1000hour" would be 3600000000 ms and is stored as
        // 2147483647.
        setting.periods.push_back(
            static_cast<int>(std::min(period, double{std::numeric_limits<int>::max()})));
        // "0.5sec" is shown as a half sign, a space and "sec"; other numbers keep their digits and
        // gain the space.
        option = (number == L"0.5" ? std::wstring(L"\u00BD") : number) + L" " + unit;
    }
    return true;
}

}  // namespace

// A star anywhere in the reply is enough, whatever surrounds it.
bool isAcknowledged(const std::string& reply) {
    return contains(reply, acknowledgementPattern);
}

// The whole word after the star is compared as text, so "01" or "1x" is refused. The state is left
// untouched when the result is false.
bool parseSwitchReply(const std::string& reply, int& state) {
    boost::smatch match;
    if (!search(reply, match, switchPattern)) {
        return false;
    }
    if (match[1] == "1") {
        state = 1;
    } else if (match[1] == "2") {
        state = 2;
    } else {
        return false;
    }
    return true;
}

// Reads "*2 A B C" as currentIndex 1 with three options: the head counts from 1, the setting from
// 0. Options are appended, so the caller should pass a setting whose list is empty.
bool parseOptionList(const std::string& reply, SettingDescription& setting) {
    boost::smatch match;
    if (!search(reply, match, optionListPattern)) {
        return false;
    }
    // The subtraction is done in 64 bits because the smallest int minus 1 would overflow. The
    // index is stored before the list is checked, so it has changed even when the function returns
    // false.
    setting.currentIndex = saturated(std::int64_t{toInteger(match[1])} - 1);
    std::vector<std::string> pieces = splitAtWhitespace(match.suffix());
    // With three options, a reported 4 becomes index 3 and is refused. A reported 0 becomes -1 and
    // is accepted, as indexFits checks indexes from 1 up.
    if (pieces.empty() || !indexFits(setting.currentIndex, pieces.size())) {
        return false;
    }
    for (const std::string& piece : pieces) {
        setting.options.push_back(widen(piece));
    }
    return true;
}

// Succeeds as soon as a word follows the star, even if that word is no number; the value is then
// 0.
bool parseIntegerReply(const std::string& reply, int& value) {
    boost::smatch match;
    if (!search(reply, match, integerPattern)) {
        return false;
    }
    value = toInteger(match[1]);
    return true;
}

// The whole option must have the form number, "u", unit: "30.0uW" gets the micro sign, while
// "AUTO" does not match and stays as it is.
void replaceMicroPrefix(std::vector<std::wstring>& options) {
    for (std::wstring& option : options) {
        boost::wsmatch match;
        if (boost::regex_match(option, match, *microPrefixPattern)) {
            option = match[1].str() + L"\u00B5" + match[2].str();
        }
    }
}

// Replaces one occurrence at most and returns whether there was one.
bool replaceFirst(std::string& text, const std::string& find, const std::string& replacement) {
    std::size_t at = text.find(find);
    if (at == std::string::npos) {
        return false;
    }
    text.replace(at, find.size(), replacement);
    return true;
}

bool Ve::parseReply(const std::string& reply, Reply& payload) {
    boost::smatch match;
    if (!search(reply, match, vePattern)) {
        return false;
    }
    payload.downloadMode = match[1] == "DA";
    // The digits are joined without the point: "*SA1.05" gives "105" and so version 105, meaning
    // hundredths.
    payload.version = toInteger(match[2].str() + match[3].str());
    return true;
}

bool Ii::parseReply(const std::string& reply, std::string& serialNumber) {
    boost::smatch match;
    if (!search(reply, match, iiPattern)) {
        return false;
    }
    serialNumber = match[1];
    return true;
}

// Maps the type code of an HI reply to a head type number; an unknown code gives 0.
int Hi::headTypeOf(const std::string& typeCode) {
    if (typeCode == "XX")
        return 1;
    if (typeCode == "TH")
        return 2;
    if (typeCode == "SI")
        return 5;
    if (typeCode == "PY")
        return 9;
    if (typeCode == "NJ")
        return 10;
    return 0;
}

bool Hi::parseReply(const std::string& reply, HeadInfo& info) {
    boost::smatch match;
    if (!search(reply, match, hiPattern)) {
        return false;
    }
    info.typeCode = match[1];
    info.serialNumber = match[2];
    info.name = match[3];
    // Removes the blanks that pad the name to twelve characters. For a name of blanks only, the
    // search returns npos, npos + 1 wraps to 0, and the whole name is erased.
    info.name.erase(info.name.find_last_not_of(' ') + 1);
    info.capabilities = toHex(match[4]);
    // Bit 1 of the mask marks energy capability: a mask of 3 has it, a mask of 1 has not.
    info.energyCapable = (info.capabilities & 2) != 0;
    info.type = headTypeOf(info.typeCode);
    return true;
}

bool Ht::parseReply(const std::string& reply, int& subType) {
    boost::smatch match;
    if (!search(reply, match, htPattern)) {
        return false;
    }
    subType = headTypeOfSubType(match[1]);
    return true;
}

bool Vh::parseReply(const std::string& reply, int& version) {
    boost::smatch match;
    if (!search(reply, match, vhPattern)) {
        return false;
    }
    // Joined as in Ve::parseReply: "*PY2.10" gives 210.
    version = toInteger(match[2].str() + match[3].str());
    return true;
}

bool Ic::parseReply(const std::string& reply, Acknowledgement&) {
    return isAcknowledged(reply);
}

// The list may start with entries the head numbers below 0, so the reported number is shifted to a
// list index and the shift is kept in rangeOffset. The setting is written only after all checks
// have passed.
bool Ar::parseReply(const std::string& reply, SettingDescription& setting) {
    boost::smatch match;
    if (!search(reply, match, arPattern)) {
        return false;
    }
    int index = toInteger(match[1]);
    std::vector<std::string> pieces = splitAtWhitespace(match.suffix());
    // Done on the narrow text, before widening: the first "^2" in each piece becomes the single
    // byte for a superscript two.
    for (std::string& piece : pieces) {
        replaceFirst(piece, "^2", "\xB2");
    }
    // The offset is the head's number for the first entry: -2 if the list starts with dBm, -1 if
    // it starts with AUTO, otherwise 0.
    int offset = 0;
    if (!pieces.empty() && pieces.front() == "dBm") {
        offset = -2;
    } else if (!pieces.empty() && pieces.front() == "AUTO") {
        offset = -1;
    }
    // For "*0 AUTO 30W 3W" the offset is -1 and the index 0 + 1 = 1, which is 30W. A reported -1
    // gives index 0, AUTO.
    index = saturated(std::int64_t{index} - offset);
    if (pieces.empty() || !indexFits(index, pieces.size())) {
        return false;
    }
    for (const std::string& piece : pieces) {
        setting.options.push_back(widen(piece));
    }
    replaceMicroPrefix(setting.options);
    setting.currentIndex = index;
    setting.rangeOffset = offset;
    return true;
}

// The reply is handed over whole and no star is required, so this cannot fail.
bool Aw::parseReply(const std::string& reply, std::string& text) {
    text = reply;
    return true;
}

bool Gu::parseReply(const std::string& reply, int& rangeNumber) {
    boost::smatch match;
    if (!search(reply, match, guPattern)) {
        return false;
    }
    rangeNumber = toInteger(match[1]);
    return true;
}

bool Si::parseReply(const std::string& reply, std::string& units) {
    boost::smatch match;
    if (!search(reply, match, siPattern)) {
        return false;
    }
    // Five lower-case codes are spelled out as units. The comparison is case-sensitive, and any
    // other word is passed on as it came.
    units = match[1];
    if (units == "w") {
        units = "W/cm\xB2";
    } else if (units == "j") {
        units = "J/cm\xB2";
    } else if (units == "l") {
        units = "lx";
    } else if (units == "c") {
        units = "fc";
    } else if (units == "u") {
        units = "lm";
    }
    return true;
}

bool Bi2::parseReply(const std::string& reply, Reply& enables) {
    boost::smatch match;
    if (!search(reply, match, bi2Pattern)) {
        return false;
    }
    // The bits only switch flags on. A clear bit leaves the flag as the caller passed it, so the
    // payload should start with both flags off.
    std::uint32_t bits = toHex(match[1]);
    if (bits & 1) {
        enables.positionEnabled = true;
    }
    if (bits & 2) {
        enables.sizeEnabled = true;
    }
    return true;
}

bool Bi5::parseReply(const std::string& reply, Reply& distances) {
    boost::smatch match;
    if (!search(reply, match, bi5Pattern)) {
        return false;
    }
    distances.first = toReal(match[1]);
    distances.second = toReal(match[2]);
    return true;
}

bool Ge::parseReply(const std::string& reply, Reply& events) {
    boost::smatch match;
    if (!search(reply, match, gePattern)) {
        return false;
    }
    // One bit for each kind of change, and all four flags are written every time: a reply of "*5"
    // sets sensorChanged and settingChanged and clears the other two.
    std::uint32_t bits = toHex(match[1]);
    events.sensorChanged = (bits & 1) != 0;
    events.rangeChanged = (bits & 2) != 0;
    events.settingChanged = (bits & 4) != 0;
    events.filterChanged = (bits & 8) != 0;
    return true;
}

bool Rr::parseReply(const std::string& reply, int& value) {
    boost::smatch match;
    if (!search(reply, match, rrPattern)) {
        return false;
    }
    value = toInteger(match[1]);
    return true;
}

bool Sa::parseReply(const std::string& reply, double& value) {
    boost::smatch match;
    if (!search(reply, match, saPattern)) {
        return false;
    }
    value = toReal(match[1]);
    return true;
}

bool Sr::parseReply(const std::string& reply, int& value) {
    return parseIntegerReply(reply, value);
}

bool Hrrl::parseReply(const std::string& reply, std::string& text) {
    boost::smatch match;
    if (!search(reply, match, hrrlPattern)) {
        return false;
    }
    text = match[1];
    return true;
}

bool Za::parseReply(const std::string& reply, bool& aborted) {
    // "ZEROING NOT STARTED" counts as aborted too. The output always equals the return value, so a
    // reply without either phrase sets it to false.
    aborted = contains(reply, zaPattern);
    return aborted;
}

bool Ze::parseReply(const std::string& reply, bool& started) {
    started = contains(reply, zePattern);
    return started;
}

bool Zq::parseReply(const std::string& reply, ZeroingStatus& status) {
    // Set first, so the status is defined even when no phrase is found. It also serves "ZEROING
    // NOT STARTED", which has no branch of its own below.
    status = zeroNotStarted;
    boost::smatch match;
    if (!search(reply, match, zqPattern)) {
        return false;
    }
    const std::string phrase = match[1];
    if (phrase == "ZEROING FAILED") {
        status = zeroFailed;
    } else if (phrase == "ZEROING IN PROGRESS") {
        status = zeroInProgress;
    } else if (phrase == "ZEROING ABORTED") {
        status = zeroAborted;
    } else if (phrase == "ZEROING COMPLETED") {
        status = zeroCompleted;
    }
    return true;
}

bool Zs::parseReply(const std::string& reply, bool& saved) {
    saved = contains(reply, zsPattern);
    return saved;
}

bool Hrdn::parseReply(const std::string& reply, Acknowledgement&) {
    return isAcknowledged(reply);
}

bool Mm::parseReply(const std::string& reply, Reply& payload) {
    boost::smatch match;
    if (!search(reply, match, mmPattern)) {
        return false;
    }
    payload.current = toInteger(match[1]);
    for (const std::string& piece : splitAtWhitespace(match.suffix())) {
        int mode = toInteger(piece);
        // Words that are not numbers read as 0 and are dropped here along with numbers outside 2
        // to 16. The current mode above is not filtered.
        if (mode >= 2 && mode <= 16) {
            payload.modes.push_back(mode);
        }
    }
    return true;
}

bool Fq::parseReply(const std::string& reply, SettingDescription& setting) {
    return parseOptionList(reply, setting);
}

bool Et::parseReply(const std::string& reply, SettingDescription& setting) {
    return parseOptionList(reply, setting);
}

bool Dq::parseReply(const std::string& reply, SettingDescription& setting) {
    return parseOptionList(reply, setting);
}

bool Pl::parseReply(const std::string& reply, SettingDescription& setting) {
    if (parseOptionList(reply, setting)) {
        replaceMicroPrefix(setting.options);
        return true;
    }
    // The failed attempt may have stored an index already, so the setting is reset before a bare
    // acknowledgement is accepted. Success can therefore mean an empty option list.
    setting = SettingDescription{};
    return isAcknowledged(reply);
}

bool Ut::parseReply(const std::string& reply, SettingDescription& setting) {
    boost::smatch match;
    // A reply without three values is accepted if it holds a star, and the setting is then left as
    // it was.
    if (!search(reply, match, utPattern)) {
        return isAcknowledged(reply);
    }
    // In 64 bits: the limits may be anything the reply holds.
    std::int64_t current = toInteger(match[1]);
    std::int64_t first = toInteger(match[2]);
    std::int64_t second = toInteger(match[3]);
    // The two limits may come in either order; std::clamp needs the lower one first.
    std::int64_t lower = std::min(first, second);
    std::int64_t upper = std::max(first, second);
    std::int64_t clamped = std::clamp(current, lower, upper);
    // The values are hundredths of a percent. Limits of 1 and 9999 give whole percents 1 to 99,
    // and the lower limit itself is listed as "Min" in front of them.
    std::int64_t firstPercent = lower / 100 + 1;
    std::int64_t lastPercent = upper / 100;
    // A threshold is a percentage: a reply that would list more whole percents than 1 to 100 is
    // garbled, and building its list would exhaust the memory.
    if (lastPercent - firstPercent + 1 > maxThresholdPercents) {
        return false;
    }
    setting.options.push_back(L"Min");
    for (std::int64_t percent = firstPercent; percent <= lastPercent; ++percent) {
        setting.options.push_back(std::to_wstring(percent) + L"%");
    }
    // Rounds to the nearest percent and counts from "Min" at 0. With limits 1 and 9999, a current
    // 5000 gives 5050 / 100 - 1 + 1 = 50, the entry "50%".
    std::int64_t index = clamped == lower ? 0 : (clamped + 50) / 100 - firstPercent + 1;
    auto last = static_cast<std::int64_t>(setting.options.size()) - 1;
    // Rounding up can pass the end of the list: a current 9980 gives index 100, while the last
    // entry, "99%", is 99.
    setting.currentIndex = static_cast<int>(index > last ? last : index);
    setting.minimum = static_cast<int>(lower);
    setting.fraction = static_cast<double>(clamped) * 0.0001;
    setting.firstPercent = static_cast<int>(firstPercent);
    return true;
}

bool Wn::parseReply(const std::string& reply, Acknowledgement&) {
    return isAcknowledged(reply);
}

bool Wi::parseReply(const std::string& reply, int& result) {
    // The star is tested first, so a reply holding one gives 0 whatever else it says. The two
    // refusals give 1 and 2; any other reply fails and leaves the result alone.
    if (isAcknowledged(reply)) {
        result = 0;
    } else if (contains(reply, wiBadWavelengthPattern)) {
        result = 1;
    } else if (contains(reply, wiNoWavelengthPattern)) {
        result = 2;
    } else {
        return false;
    }
    return true;
}

bool Wl::parseReply(const std::string& reply, Acknowledgement&) {
    return isAcknowledged(reply);
}

bool We::parseReply(const std::string& reply, Acknowledgement&) {
    return isAcknowledged(reply);
}

bool Ma::parseReply(const std::string& reply, SettingDescription& setting) {
    return parseOptionList(reply, setting);
}

bool Ds::parseReply(const std::string& reply, SettingDescription& setting) {
    boost::smatch match;
    if (!search(reply, match, dsPattern)) {
        return false;
    }
    // The head reports the number itself, not a position: 5 selects index 2, "5V". An unlisted
    // number leaves currentIndex as the caller passed it, and the reply still counts as good.
    switch (toInteger(match[1])) {
        case 1:
            setting.currentIndex = 0;
            break;
        case 2:
            setting.currentIndex = 1;
            break;
        case 5:
            setting.currentIndex = 2;
            break;
        case 10:
            setting.currentIndex = 3;
            break;
        default:
            break;
    }
    for (const wchar_t* option : {L"1V", L"2V", L"5V", L"10V"}) {
        setting.options.emplace_back(option);
    }
    return true;
}

bool Rq::parseReply(const std::string& reply, std::optional<double>& factor) {
    boost::smatch match;
    if (search(reply, match, rqPattern)) {
        factor = toReal(match[1]);
        return true;
    }
    // A head that answers "NOT SUPPORTED" has replied properly, so the result is true with no
    // factor. Callers must test the factor as well as the return value.
    factor.reset();
    return contains(reply, rqNotSupportedPattern);
}

bool Bq::parseReply(const std::string& reply, SettingDescription& setting) {
    if (!parseOptionList(reply, setting)) {
        return false;
    }
    // A head that lists a single option offers no second one.
    setting.firstAvailable = setting.options[0] != L"N/A";
    setting.secondAvailable = setting.options.size() > 1 && setting.options[1] != L"N/A";
    return setting.firstAvailable || setting.secondAvailable;
}

bool Dc::parseReply(const std::string& reply, Reply& dates) {
    boost::smatch match;
    if (!search(reply, match, dcPattern)) {
        return false;
    }
    // A date that does not exist leaves its own field empty without failing the reply, so each
    // date must be tested before use.
    dates.first = calendarDate(toInteger(match[1]), toInteger(match[2]), toInteger(match[3]));
    dates.second = calendarDate(toInteger(match[4]), toInteger(match[5]), toInteger(match[6]));
    return true;
}

bool Aq::parseReply(const std::string& reply, SettingDescription& setting) {
    // The order matters: the rule works on the options the list parser has just added, and is
    // skipped if the list was refused.
    return parseOptionList(reply, setting) && applyAveragingRule(setting);
}

bool Wr::parseReply(const std::string& reply, Acknowledgement&) {
    return isAcknowledged(reply);
}

bool Ad::parseReply(const std::string& reply, int& value) {
    return parseIntegerReply(reply, value);
}

bool Hc::parseReply(const std::string& reply, Acknowledgement&) {
    return isAcknowledged(reply);
}

bool Wd::parseReply(const std::string& reply, Acknowledgement&) {
    return isAcknowledged(reply);
}

bool Cq::parseReply(const std::string& reply, Reply& values) {
    boost::smatch match;
    if (!search(reply, match, cqPattern)) {
        return false;
    }
    values.overall = toReal(match[1]);
    values.laser = toReal(match[2]);
    values.third = toReal(match[3]);
    values.fourth = toReal(match[4]);
    return true;
}

bool So::parseReply(const std::string& reply, Acknowledgement&) {
    return isAcknowledged(reply);
}

bool Xp::parseReply(const std::string& reply, Acknowledgement&) {
    return contains(reply, xpPattern);
}

bool Ts::parseReply(const std::string& reply, int& state) {
    return parseSwitchReply(reply, state);
}

bool Ev::parseReply(const std::string& reply, int& state) {
    return parseSwitchReply(reply, state);
}

bool Ep::parseReply(const std::string& reply, int& pulseLength) {
    boost::smatch match;
    if (!search(reply, match, epPattern)) {
        return false;
    }
    pulseLength = toInteger(match[1]);
    // The value is stored before the range is checked, so after false it may hold a number outside
    // 1 to 10000. AAPc::parseReply does the same with its own limit.
    return pulseLength >= 1 && pulseLength <= 10000;
}

bool AAPc::parseReply(const std::string& reply, int& microseconds) {
    boost::smatch match;
    if (!search(reply, match, aapcPattern)) {
        return false;
    }
    microseconds = toInteger(match[1]);
    return microseconds >= 1 && microseconds <= 200000;
}

}  // namespace DeviceCommand
