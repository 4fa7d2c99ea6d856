/*
 * Holds the table of faults and derives both the check and the help from it. A "name=value" text
 * is split at its first '=', the name is looked up in the table, and the value is tested against
 * the rule's bounds or, for the exit reply, against its own form. The help walks the same table in
 * order, so a new row is checked and listed without further code.
 */
#include "sim/usb/FaultRules.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "sim/usb/NumberText.h"

namespace sim::usb {

namespace {

using Value = FaultRule::Value;

// The highest value a rule that counts something takes: the largest int.
constexpr long long count = INT_MAX;
constexpr long long word = 0xFFFFFFFFll;
// The help starts a new group when this pointer changes, so rows of one group share one of these
// constants instead of repeating the text.
constexpr const char* everyDevice = "every device";
constexpr const char* romChips = "ROM chips (rom-bulk, rom-hid)";
constexpr const char* updater = "the updater";
constexpr const char* hidRecovery = "a hid-recovery chip";

bool takes(const FaultRule& rule, const std::string& value) {
    if (rule.value == Value::exitReply) {
        // The last colon divides text from result, so the text may hold colons itself: "A:B:5" is
        // the text "A:B" with result 5. A missing colon or an empty text is refused.
        const auto colon = value.rfind(':');
        if (colon == std::string::npos || colon == 0)
            return false;
        const auto result = parseNumber(std::string_view(value).substr(colon + 1));
        // The parsed number may be wider than 32 bits, so both ends are checked; negative results
        // are allowed.
        return result && *result >= INT32_MIN && *result <= INT32_MAX;
    }
    const auto number = parseNumber(value);
    return number && *number >= rule.minimum && *number <= rule.maximum;
}

}  // namespace

const std::vector<FaultRule>& faultRules() {
    // Built on the first call and kept for the program's life, so references to it stay valid. The
    // range text is written apart from the numeric bounds: a change to one needs the same change
    // to the other. Rows of a group stand together, or its heading would be printed twice. A line
    // break inside an effect is followed by eight spaces, the indent faultHelp gives the effect's
    // first line.
    static const std::vector<FaultRule> rules = {
        {"unplug-at-transfer", "N", "N >= 1", Value::number, 1, count, everyDevice,
         "the device leaves the bus during the N-th data transfer on its port (1167), counted "
         "over\n"
         "        the whole update: the ROM load, the updater's commands, the firmware write, the "
         "dump"},
        {"replug-at-transfer", "N", "N >= 1", Value::number, 1, count, everyDevice,
         "the N-th data transfer on the port is carried, then the cable is pulled and pushed "
         "back in:\n"
         "        the device leaves the bus and the port's device comes back as it powers up"},
        {"fail-pass-through", "N", "N >= 1", Value::number, 1, count, everyDevice,
         "the next N pass-through requests fail (31) without reaching the device"},
        {"lock-refusals", "N", "N >= 1", Value::number, 1, count, everyDevice,
         "the volume refuses the next N lock requests (5)"},
        {"driver-load-ms", "N", "N 0..600000", Value::number, 0, 600000, everyDevice,
         "the device's class drivers load N ms after its arrival"},
        {"security-word", "W", "W 0x1..0xFFFFFFFF", Value::number, 1, word, romChips,
         "W is answered where the security-mode word belongs"},
        {"status-word", "W", "W 0x1..0xFFFFFFFF", Value::number, 1, word, romChips,
         "W is answered as the memory-write status (bulk pipes)"},
        {"completion-word", "W", "W 0x1..0xFFFFFFFF", Value::number, 1, word, romChips,
         "W is answered as the completion status; nothing starts (bulk pipes)"},
        {"kernel-status-ack", "N", "N 1..65535", Value::number, 1, 0xFFFF, romChips,
         "a started RAM kernel keeps refusing its status with ack N (bulk pipes)"},
        {"silent-from", "N", "N >= 1", Value::number, 1, count, romChips,
         "nothing is answered from the N-th command on"},
        {"short-reads", "N", "N >= 1", Value::number, 1, count, romChips,
         "at most N bytes are given per read of the in pipe (bulk pipes)"},
        {"hold-program", "N", "N >= 1", Value::number, 1, count, romChips,
         "the RAM kernel's N-th program run holds its last data write until the control pipe's\n"
         "        \"release HUB.PORT\", or fails it when the chip is pulled out (bulk pipes)"},
        {"busy-forever", "TICKS", "TICKS 0..4294967295", Value::number, 0, word, updater,
         "every command is answered BUSY with TICKS ticks, for ever"},
        {"busy-changing", "N", "N >= 1", Value::number, 1, count, updater,
         "the next command counts its ticks down over N polls"},
        {"exit", "TEXT:RESULT", "TEXT:RESULT with RESULT a 32-bit number", Value::exitReply, 0, 0,
         updater, "the command TEXT is answered EXIT RESULT"},
        {"hid-silent-from", "N", "N >= 1", Value::number, 1, count, hidRecovery,
         "no report answers from the N-th command on"},
        {"hid-wrong-tag", "N", "N >= 1", Value::number, 1, count, hidRecovery,
         "the next N status reports carry another tag"},
        {"hid-foreign-report", "N", "N >= 1", Value::number, 1, count, hidRecovery,
         "the next N data phases start with a report of another id"},
        {"hid-status", "S", "S 1..255", Value::number, 1, 255, hidRecovery,
         "every status report carries status S"},
        {"hid-short-report", "N", "N >= 1", Value::number, 1, count, hidRecovery,
         "the next N input reports bring only their first half"},
        {"download-sense", "CODE", "CODE 0x1..0xFFFFFFFF", Value::number, 1, word, hidRecovery,
         "the next download fails with that sense code"},
    };
    return rules;
}

std::string checkFault(const std::string& text) {
    // Later '=' signs stay in the value. Without any, the whole text is the name and the value is
    // empty.
    const auto equals = text.find('=');
    const std::string name = text.substr(0, equals);
    const std::string value = equals == std::string::npos ? std::string() : text.substr(equals + 1);
    const auto& rules = faultRules();
    const auto rule = std::find_if(rules.begin(), rules.end(),
                                   [&](const FaultRule& r) { return name == r.name; });
    if (rule == rules.end())
        return "unknown fault '" + name + "'";
    // For "hid-status=0" the value lies below the minimum of 1, and the answer is "hid-status
    // takes S 1..255, not '0'".
    if (!takes(*rule, value))
        return name + " takes " + rule->range + ", not '" + value + "'";
    return {};
}

std::string faultHelp() {
    std::string help;
    const char* group = nullptr;
    for (const auto& rule : faultRules()) {
        // Compares addresses, not text; the null start makes the first rule print its heading.
        if (group != rule.who) {
            group = rule.who;
            help += std::string("  Faults of ") + group + ":\n";
        }
        help += std::string("    ") + rule.name + "=" + rule.placeholder + " (" + rule.range +
                ")\n        " + rule.effect + "\n";
    }
    return help;
}

}  // namespace sim::usb
