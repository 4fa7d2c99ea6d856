// The sending half of the head vocabulary: command texts and the saves that follow settings.
// Texts are formatted without a size limit, so that no value can cut a command short into a
// different one.

#include <string>

#include "meter/head/DeviceCommand.h"
#include "platform/kernel/Format.h"

using platform::kernel::formatA;

namespace DeviceCommand {

namespace {

// Keyword, one blank and the decimal number, with no line end: withValue("WL", 532) gives "WL
// 532".
std::string withValue(const char* keyword, int value) {
    return formatA("%s %d", keyword, value);
}

}  // namespace

// The queries without arguments are bare keywords, also without a line end.
std::string Ve::command() {
    return "VE";
}
std::string Ii::command() {
    return "II";
}
std::string Hi::command() {
    return "HI";
}
std::string Ht::command() {
    return "HT";
}
std::string Vh::command() {
    return "VH";
}
std::string Ic::command() {
    return "IC";
}
std::string Ar::command() {
    return "AR";
}
std::string Aw::command() {
    return "AW";
}
std::string Gu::command() {
    return "GU";
}
std::string Si::command() {
    return "SI";
}
std::string Bi2::command() {
    return "BI2";
}
std::string Bi5::command() {
    return "BI5";
}
std::string Ge::command() {
    return "GE";
}
std::string Rr::command() {
    return "RR";
}
std::string Sa::command() {
    return "SA";
}
std::string Sr::command() {
    return "SR";
}
std::string Hrrl::command() {
    return "HRRL";
}
std::string Za::command() {
    return "ZA";
}
std::string Ze::command() {
    return "ZE";
}
std::string Zq::command() {
    return "ZQ";
}
std::string Zs::command() {
    return "ZS";
}
// The argument is part of the constant: the meter only ever sends this one form.
std::string Hrdn::command() {
    return "HRDN 2";
}

std::string Mm::command(MeasuringMode mode) {
    return withValue("MM", mode);
}
// The number is sent as given. Fq::parseReply subtracts 1 from the head's number, so currentIndex
// 0 stands for the head's option 1 and must not be passed here unchanged. The same holds for the
// other settings read by parseOptionList.
std::string Fq::command(int option) {
    return withValue("FQ", option);
}
std::string Et::command(int option) {
    return withValue("ET", option);
}
std::string Dq::command(int option) {
    return withValue("DQ", option);
}
std::string Pl::command(int option) {
    return withValue("PL", option);
}
// Takes the unit that Ut::parseReply reads: 50% is sent as "UT 5000".
std::string Ut::command(int hundredthsOfPercent) {
    return withValue("UT", hundredthsOfPercent);
}
// No offset is applied here. In the numbering of Ar::parseReply the head's own number is
// currentIndex plus rangeOffset, so AUTO at index 0 with offset -1 is -1.
std::string Wn::command(int rangeNumber) {
    return withValue("WN", rangeNumber);
}
std::string Wi::command(int index) {
    return withValue("WI", index);
}
std::string Wl::command(int wavelength) {
    return withValue("WL", wavelength);
}
std::string We::command(int index) {
    return withValue("WE", index);
}
std::string Ma::command(int option) {
    return withValue("MA", option);
}
// Sends the number itself, whereas Ds::parseReply yields a list index: 5 here corresponds to index
// 2 there.
std::string Ds::command(int volts) {
    return withValue("DS", volts);
}
std::string Rq::command(int factor) {
    return withValue("RQ", factor);
}
// The head knows this keyword only with its lower-case q.
std::string Bq::command(QuarnMode mode) {
    return withValue("Bq", mode);
}
std::string Dc::command(int selector) {
    return withValue("DC", selector);
}
std::string Aq::command(int option) {
    return withValue("AQ", option);
}
std::string Wr::command(int value) {
    return withValue("WR", value);
}
std::string Ad::command(int channel) {
    return withValue("AD", channel);
}

// The letter is the whole argument; both functions below that build the parameters choose 'S',
// which gives "HC S".
std::string Hc::command(const Parameters& parameters) {
    return formatA("%s %c", "HC", parameters.letter);
}

std::string Wd::command(int first, int second) {
    return formatA("%s %d %d", "WD", first, second);
}

// The factor is sent only with a kind of 1 or more: (0, 98) gives "CQ 0" and (1, 98) gives "CQ 1
// 98".
std::string Cq::command(int kind, int factor) {
    if (kind < 1) {
        return withValue("CQ", kind);
    }
    return formatA("%s %d %d", "CQ", kind, factor);
}

// The head reads the platform's exponent form: six decimals and three exponent digits.
std::string So::command(double offset) {
    return formatA("%s %E", "SO", offset);
}

// The argument is appended verbatim, so the caller is responsible for its form.
std::string Xp::command(const std::string& argument) {
    return "__XP " + argument;
}

std::string Ts::command(int state) {
    return formatA("__TS %d", state);
}
std::string Ev::command(int state) {
    return formatA("__EV %d", state);
}
std::string Ep::command(int pulseLength) {
    return formatA("EP %d", pulseLength);
}
std::string AAPc::command(int microseconds) {
    return formatA("AAPC %d", microseconds);
}

// An empty result means there are no parameters to send the command with. Kinds 0 and 1 give that;
// every other number, negative ones included, gives 'S'.
std::optional<Hc::Parameters> Hc::parametersFromKind(int mode) {
    if (mode == 0 || mode == 1) {
        return std::nullopt;
    }
    return Parameters{'S'};
}

std::optional<Hc::Parameters> Hc::parametersFromFlag(int value) {
    if (value == 0) {
        return std::nullopt;
    }
    return Parameters{'S'};
}

// Ic::command takes no argument, so the value returned carries no content for the text; what
// counts is whether it is present.
std::optional<Ic::Parameters> Ic::parametersFromFlag(int value) {
    if (value == 0) {
        return std::nullopt;
    }
    return Parameters{};
}

}  // namespace DeviceCommand
