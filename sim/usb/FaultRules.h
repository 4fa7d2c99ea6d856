#pragma once
// Every fault a port of the simulated world can be told to show, with the value it takes: one
// table that checks the faults of world files and of --sim-fault, and that --help lists. A fault
// the devices do not know, or a value they would read as "no fault", would be taken without a
// word and do nothing, so a fault test would pass for the wrong reason: it is refused instead.

#include <string>
#include <vector>

namespace sim::usb {

struct FaultRule {
    // What follows "=": a number in minimum..maximum, or "TEXT:RESULT" with RESULT a 32-bit number.
    enum class Value { number, exitReply };

    const char* name;
    // The value's name and its range as the help and the refusals show them ("N", "N >= 1").
    const char* placeholder;
    const char* range;
    Value value;
    long long minimum;
    long long maximum;
    // Who shows it ("every device", "ROM chips", ...) and what it does, for the help.
    const char* who;
    const char* effect;
};

const std::vector<FaultRule>& faultRules();
// Empty when `text` ("name=value") is a fault of the table with a value it takes; else why not.
std::string checkFault(const std::string& text);
// The table as --help shows it: each group under its heading, one fault a line.
std::string faultHelp();

}  // namespace sim::usb
