#pragma once
// The vocabulary of the conversation with the measuring head. One nested namespace per head
// command holds the builder of the command's text (without the "$" and the line end that the link
// adds) and, where the reply carries anything, the parser that checks the reply and takes its
// values out. Builders and parsers are pure functions; the compiled reply patterns are built once
// when the program loads and are only read afterwards.
//
// A parser gets the reply text without its marker byte (line-end characters may still follow) and
// returns false for a bad reply; it may have filled some fields by then.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "meter/core/Date.h"
#include "meter/head/HeadInfo.h"
#include "meter/head/SettingDescription.h"

namespace DeviceCommand {

// A measuring-mode number as MM sends and reports it: 2 to 16 name real modes; 0 asks for the
// current mode and the list, 1 names no mode.
enum MeasuringMode : int {};

// The value of the Quarn head's extra mode (Bq); 0 asks.
enum QuarnMode : int {};

enum ZeroingStatus {
    zeroFailed = 0,
    zeroInProgress = 1,
    zeroNotStarted = 2,
    zeroAborted = 3,
    zeroCompleted = 4,
};

// The payload of a command whose good reply carries nothing but the acknowledgement.
struct Acknowledgement {};

// Shared parts of the parsers.
bool isAcknowledged(const std::string& reply);
// TS and EV: the state the head switched to, 1 or 2.
bool parseSwitchReply(const std::string& reply, int& state);
// FQ, ET, DQ, MA, and the first step of PL and AQ.
bool parseOptionList(const std::string& reply, SettingDescription& setting);
// SR and AD.
bool parseIntegerReply(const std::string& reply, int& value);
// Rewrites every option of the form number, "u", unit to use the micro sign (300uW becomes 300µW).
void replaceMicroPrefix(std::vector<std::wstring>& options);
// Replaces the first occurrence of `find` in `text`; false when there is none.
bool replaceFirst(std::string& text, const std::string& find, const std::string& replacement);

// Table 1: commands without argument.
namespace Ve {
struct Reply {
    // The head answered from its firmware loader ("DA").
    bool downloadMode = false;
    // Major and minor joined: 1.23 is 123.
    int version = 0;
};
std::string command();
bool parseReply(const std::string& reply, Reply& payload);
}  // namespace Ve

namespace Ii {
std::string command();
// The instrument serial number.
bool parseReply(const std::string& reply, std::string& serialNumber);
}  // namespace Ii

namespace Hi {
std::string command();
bool parseReply(const std::string& reply, HeadInfo& info);
// The sensor-type number of an HI type code.
int headTypeOf(const std::string& typeCode);
}  // namespace Hi

namespace Ht {
std::string command();
// The sensor-type number of the sub-type code ("CP" 11, "RV" 3, "QN" 4, "RM" 6, "LX" 7, "LM" 8,
// anything else 1: no refinement).
bool parseReply(const std::string& reply, int& subType);
}  // namespace Ht

namespace Vh {
std::string command();
bool parseReply(const std::string& reply, int& version);
}  // namespace Vh

namespace Ic {
// Asking for the command is holding one of these.
struct Parameters {};
std::string command();
bool parseReply(const std::string& reply, Acknowledgement& payload);
// The save that follows MA and DS: none when the value was 0 (a query).
std::optional<Parameters> parametersFromFlag(int value);
}  // namespace Ic

namespace Ar {
std::string command();
bool parseReply(const std::string& reply, SettingDescription& setting);
}  // namespace Ar

namespace Aw {
std::string command();
// Always good: the wavelength settings read the whole text.
bool parseReply(const std::string& reply, std::string& text);
}  // namespace Aw

namespace Gu {
std::string command();
bool parseReply(const std::string& reply, int& rangeNumber);
}  // namespace Gu

namespace Si {
std::string command();
// The units; the one-letter codes w, j, l, c and u become "W/cm²", "J/cm²", "lx", "fc" and "lm"
// (the superscript two is the ANSI byte 0xB2).
bool parseReply(const std::string& reply, std::string& units);
}  // namespace Si

namespace Bi2 {
struct Reply {
    bool positionEnabled = false;
    bool sizeEnabled = false;
};
std::string command();
bool parseReply(const std::string& reply, Reply& enables);
}  // namespace Bi2

namespace Bi5 {
struct Reply {
    double first = 0.0;
    double second = 0.0;
};
std::string command();
bool parseReply(const std::string& reply, Reply& distances);
}  // namespace Bi5

namespace Ge {
// Bits 0 to 3 of the head's event word.
struct Reply {
    bool sensorChanged = false;
    bool rangeChanged = false;
    bool settingChanged = false;
    bool filterChanged = false;
};
std::string command();
bool parseReply(const std::string& reply, Reply& events);
}  // namespace Ge

namespace Rr {
std::string command();
bool parseReply(const std::string& reply, int& value);
}  // namespace Rr

namespace Sa {
std::string command();
bool parseReply(const std::string& reply, double& value);
}  // namespace Sa

namespace Sr {
std::string command();
bool parseReply(const std::string& reply, int& value);
}  // namespace Sr

namespace Hrrl {
std::string command();
// The text after "*" and its blanks, up to the first CR, LF, "|" or "^".
bool parseReply(const std::string& reply, std::string& text);
}  // namespace Hrrl

namespace Za {
std::string command();
// True when the head reports zeroing aborted (or never started).
bool parseReply(const std::string& reply, bool& aborted);
}  // namespace Za

namespace Ze {
std::string command();
bool parseReply(const std::string& reply, bool& started);
}  // namespace Ze

namespace Zq {
std::string command();
bool parseReply(const std::string& reply, ZeroingStatus& status);
}  // namespace Zq

namespace Zs {
std::string command();
bool parseReply(const std::string& reply, bool& saved);
}  // namespace Zs

namespace Hrdn {
std::string command();
bool parseReply(const std::string& reply, Acknowledgement& payload);
}  // namespace Hrdn

// Table 2: commands with one decimal value; 0 queries where the command has a query form.
namespace Mm {
struct Reply {
    int current = 0;
    // The modes the head offers (2 to 16), in its order.
    std::vector<int> modes;
};
std::string command(MeasuringMode mode);
bool parseReply(const std::string& reply, Reply& payload);
}  // namespace Mm

namespace Fq {
std::string command(int option);
bool parseReply(const std::string& reply, SettingDescription& setting);
}  // namespace Fq

namespace Et {
std::string command(int option);
bool parseReply(const std::string& reply, SettingDescription& setting);
}  // namespace Et

namespace Dq {
std::string command(int option);
bool parseReply(const std::string& reply, SettingDescription& setting);
}  // namespace Dq

namespace Pl {
std::string command(int option);
// Also good, yielding nothing, when the option list fails but the reply holds "*".
bool parseReply(const std::string& reply, SettingDescription& setting);
}  // namespace Pl

namespace Ut {
std::string command(int hundredthsOfPercent);
// Also good, yielding nothing, when the three numbers are missing but the reply holds "*".
bool parseReply(const std::string& reply, SettingDescription& setting);
}  // namespace Ut

namespace Wn {
std::string command(int rangeNumber);
bool parseReply(const std::string& reply, Acknowledgement& payload);
}  // namespace Wn

namespace Wi {
std::string command(int index);
// 0 selected, 1 the head refused the wavelength, 2 no wavelength at that index.
bool parseReply(const std::string& reply, int& result);
}  // namespace Wi

namespace Wl {
std::string command(int wavelength);
bool parseReply(const std::string& reply, Acknowledgement& payload);
}  // namespace Wl

namespace We {
std::string command(int index);
bool parseReply(const std::string& reply, Acknowledgement& payload);
}  // namespace We

namespace Ma {
std::string command(int option);
bool parseReply(const std::string& reply, SettingDescription& setting);
}  // namespace Ma

namespace Ds {
std::string command(int volts);
// The options are always 1V, 2V, 5V and 10V; a reported value other than those leaves the index
// as it was.
bool parseReply(const std::string& reply, SettingDescription& setting);
}  // namespace Ds

namespace Rq {
std::string command(int factor);
// No value (and still good) from a head that answers "?NOT SUPPORTED".
bool parseReply(const std::string& reply, std::optional<double>& factor);
}  // namespace Rq

namespace Bq {
std::string command(QuarnMode mode);
bool parseReply(const std::string& reply, SettingDescription& setting);
}  // namespace Bq

namespace Dc {
// Each date is present only when the head wrote a real calendar day.
struct Reply {
    std::optional<Date> first;
    std::optional<Date> second;
};
std::string command(int selector);
bool parseReply(const std::string& reply, Reply& dates);
}  // namespace Dc

namespace Aq {
std::string command(int option);
bool parseReply(const std::string& reply, SettingDescription& setting);
}  // namespace Aq

namespace Wr {
std::string command(int value);
bool parseReply(const std::string& reply, Acknowledgement& payload);
}  // namespace Wr

namespace Ad {
std::string command(int channel);
bool parseReply(const std::string& reply, int& value);
}  // namespace Ad

// Table 3: commands with other arguments.
namespace Hc {
struct Parameters {
    // 'S' after a setting, 'C' after a calibration factor, 'R' after a response factor.
    char letter = 'S';
};
std::string command(const Parameters& parameters);
bool parseReply(const std::string& reply, Acknowledgement& payload);
// The save that follows MM: none for the values 0 and 1.
std::optional<Parameters> parametersFromKind(int mode);
// The save that follows the option settings: none for the value 0 (a query).
std::optional<Parameters> parametersFromFlag(int value);
}  // namespace Hc

namespace Wd {
std::string command(int first, int second);
bool parseReply(const std::string& reply, Acknowledgement& payload);
}  // namespace Wd

namespace Cq {
struct Reply {
    double overall = 0.0;
    std::optional<double> laser;
    std::optional<double> third;
    std::optional<double> fourth;
};
// A kind below 1 is the query and writes the kind alone.
std::string command(int kind, int factor);
bool parseReply(const std::string& reply, Reply& values);
}  // namespace Cq

namespace So {
std::string command(double offset);
bool parseReply(const std::string& reply, Acknowledgement& payload);
}  // namespace So

namespace Xp {
// "R" reset, "P" pause, "I" initialise.
std::string command(const std::string& argument);
bool parseReply(const std::string& reply, Acknowledgement& payload);
}  // namespace Xp

namespace Ts {
std::string command(int state);
bool parseReply(const std::string& reply, int& state);
}  // namespace Ts

namespace Ev {
std::string command(int state);
bool parseReply(const std::string& reply, int& state);
}  // namespace Ev

namespace Ep {
std::string command(int pulseLength);
// Good only for 1 to 10000.
bool parseReply(const std::string& reply, int& pulseLength);
}  // namespace Ep

namespace AAPc {
std::string command(int microseconds);
// Good only for 1 to 200000.
bool parseReply(const std::string& reply, int& microseconds);
}  // namespace AAPc

}  // namespace DeviceCommand
