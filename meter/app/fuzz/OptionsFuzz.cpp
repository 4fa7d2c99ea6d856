// The program's command line: the option parser and the simulated head's value and fault parsers
// take any text without undefined behaviour, and what they accept behaves.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "meter/app/ProgramOptions.h"
#include "sim/head/HeadFaults.h"
#include "sim/head/HeadSimulator.h"
#include "sim/head/ValueSequence.h"

namespace {

// Arguments are the input's lines.
std::vector<std::string> argumentsOf(const std::string& text) {
    std::vector<std::string> arguments;
    std::size_t from = 0;
    for (std::size_t at; (at = text.find('\n', from)) != std::string::npos; from = at + 1) {
        arguments.push_back(text.substr(from, at - from));
    }
    arguments.push_back(text.substr(from));
    return arguments;
}

void checkSequence(const std::string& spec) {
    auto sequence = sim::head::ValueSequence::parse(spec);
    if (!sequence) return;
    for (int i = 0; i < 64; ++i) {
        auto value = sequence->next();
        if (!value.word.empty() && value.value != 0.0) std::abort();  // a word stands alone
    }
}

void checkFaults(const std::vector<std::string>& options) {
    sim::head::HeadFaults faults;
    for (int round = 0; round < 2; ++round) {
        for (const auto& option : options) faults.apply(option);
    }
    for (int count : {faults.failedTransactions, faults.droppedReplies, faults.replacedReplies,
                      faults.failedStreamReads, faults.failedLoaderReplies}) {
        if (count < 0) std::abort();  // counts add up without wrapping
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto arguments = argumentsOf(text);
    std::string message;
    if (auto options = ProgramOptions::parse(arguments, message)) {
        if (!options->runDir.is_absolute() || (!options->screenPng.empty() && !options->screenPng.is_absolute())) {
            std::abort();
        }
        std::string error;
        sim::head::HeadSimulator::checkOptions(options->headProfile, options->headValues, options->headFaults, error);
    } else if (message.empty()) {
        std::abort();  // a refusal always says why
    }
    checkSequence(text);
    for (const auto& argument : arguments) checkSequence(argument);
    checkFaults(arguments);
    return 0;
}
