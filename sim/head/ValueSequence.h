#pragma once
// The readings the simulated head streams, as a repeatable sequence: a constant, a ramp, noise
// around a mean, or an explicit list, optionally with bursts of a status word ("Over" by default)
// at fixed intervals. Sequences are exact and deterministic so that statistics, display exponents
// and logging can be checked against known values.
//
// As a program option: "constant:V", "ramp:FROM:TO:STEPS", "noise:MEAN:AMPLITUDE[:SEED]",
// "list:V,V,WORD,...", each optionally followed by "/burst:EVERY:LENGTH[:WORD]".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sim::head {

// One reading: a value, or a status word that the head sends in its place.
struct StreamValue {
    double value = 0.0;
    std::string word;
};

class ValueSequence {
public:
    static ValueSequence constant(double value);
    // `steps` values from `from` to `to` (both included), then again from `from`.
    static ValueSequence ramp(double from, double to, int steps);
    // Uniform in mean ± amplitude, from a fixed generator.
    static ValueSequence noise(double mean, double amplitude, std::uint32_t seed = 1);
    // The entries in turn, then again from the first.
    static ValueSequence list(std::vector<StreamValue> entries);
    // Null for a text that is not a sequence.
    static std::optional<ValueSequence> parse(std::string_view spec);

    // The last `length` readings of every `every` are `word` instead.
    ValueSequence withBursts(int every, int length, std::string word = "Over") const;

    StreamValue next();

private:
    enum class Kind { constant, ramp, noise, list };

    StreamValue nextBase();

    Kind m_kind = Kind::constant;
    double m_first = 0.0;
    double m_second = 0.0;
    int m_steps = 1;
    std::uint32_t m_state = 1;
    std::vector<StreamValue> m_entries;
    std::uint64_t m_count = 0;
    int m_burstEvery = 0;
    int m_burstLength = 0;
    std::string m_burstWord;
};

}  // namespace sim::head
