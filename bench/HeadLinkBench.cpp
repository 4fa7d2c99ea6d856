// How fast the meter reads its head: reply parsing over a mix of typical replies, and streamed
// readings line by line. Both report lines per second (items_per_second).

#include <benchmark/benchmark.h>

#include <functional>
#include <string>
#include <vector>

#include "bench/Figures.h"
#include "meter/head/DeviceCommand.h"
#include "meter/head/StreamTextParser.h"

namespace {

namespace dc = DeviceCommand;

void ReplyParsing(benchmark::State& state) {
    // std::function gives the lambdas one type although their replies differ. The list is built
    // before the timed loop, but the indirect call is part of what is timed. Each call parses into
    // a fresh reply, so nothing carries over from the pass before.
    const std::vector<std::function<bool()>> replies = {
        [] {
            dc::Ve::Reply r;
            return dc::Ve::parseReply("*SA1.23\r\n", r);
        },
        [] {
            HeadInfo r;
            return dc::Hi::parseReply("* TH 123456 Thermo 30A   3\r\n", r);
        },
        [] {
            dc::SettingDescription r;
            return dc::Ar::parseReply("* 2 AUTO 30W 3W 300mW\r\n", r);
        },
        [] {
            dc::SettingDescription r;
            return dc::Fq::parseReply("* 1 OUT IN\r\n", r);
        },
        [] {
            dc::SettingDescription r;
            return dc::Aq::parseReply("* 2 NONE 0.5sec 1min 10min 1hour\r\n", r);
        },
        [] {
            dc::SettingDescription r;
            return dc::Ut::parseReply("* 250 100 2000\r\n", r);
        },
        [] {
            dc::Ge::Reply r;
            return dc::Ge::parseReply("* 4\r\n", r);
        },
        [] {
            dc::Dc::Reply r;
            return dc::Dc::parseReply("* 05-03-2013 05-03-2014\r\n", r);
        },
        [] {
            dc::Cq::Reply r;
            return dc::Cq::parseReply("* 1.0000 1.0250 0.5 0.1234567890\r\n", r);
        },
        [] {
            dc::ZeroingStatus r;
            return dc::Zq::parseReply("* ZEROING IN PROGRESS\r\n", r);
        },
        [] {
            int r;
            return dc::Gu::parseReply("* 1\r\n", r);
        },
        [] {
            dc::Mm::Reply r;
            return dc::Mm::parseReply("* 2 2 3 14\r\n", r);
        },
    };
    for (auto _ : state) {
        for (const auto& parse : replies) {
            // Keeps the compiler from dropping a parse whose result is not used.
            benchmark::DoNotOptimize(parse());
        }
    }
    // One pass parses the whole list, 12 replies, so the rate counts replies and not passes.
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(replies.size()));
}
BENCHMARK(ReplyParsing);

// One stream block of `lines` readings of the given form.
std::string block(const std::string& line, int lines) {
    std::string text;
    for (int i = 0; i < lines; ++i) {
        text += line;
    }
    return text;
}

void StreamLines(benchmark::State& state, const std::string& line,
                 StreamTextParser::Records records) {
    const int lines = 50;
    // Built once, outside the timing. Every pass parses the same text, and only the receive time
    // moves on.
    const std::string text = block(line, lines);
    std::size_t readings = 0;
    // Both callbacks count into the same variable, so one function serves samples and pulses. They
    // hold it by reference, so it is declared before the parser and outlives it.
    StreamTextParser parser([&](const HeadSample&) { ++readings; },
                            [&](const HeadPulse&) { ++readings; });
    // Lives across the passes, as over one continuous stream. Each block of 50 lines is received
    // 100'000 after the last.
    StreamClock clock;
    std::int64_t receiveTime = 1'000'000;
    for (auto _ : state) {
        parser.parse(text, records, clock, receiveTime);
        receiveTime += 100'000;
    }
    benchmark::DoNotOptimize(readings);
    // Counts the lines fed in, 50 per pass, not the readings the callbacks saw.
    state.SetItemsProcessed(state.iterations() * lines);
}

void StreamSampleLines(benchmark::State& state) {
    StreamLines(state, "*1.50231E+000 FREQ 1000.000 T 1C6A20\r\n",
                StreamTextParser::Records::samples);
}
BENCHMARK(StreamSampleLines);

void StreamPositionLines(benchmark::State& state) {
    StreamLines(state, "*1.50231E+000 F 0 X 0.2500 Y -0.1250 S 2.5000\r\n",
                StreamTextParser::Records::samples);
}
BENCHMARK(StreamPositionLines);

// The record kind has to suit the form of the line: this case asks for pulses, the two above for
// samples.
void StreamPulseLines(benchmark::State& state) {
    StreamLines(state, "*2.00412E-003 100 4711\r\n", StreamTextParser::Records::pulsesWithMiddle);
}
BENCHMARK(StreamPulseLines);

const bool declared = [] {
    auto& figures = Figures::instance();
    // The factor 1e-6 turns a rate per second into millions, and the goal is in the same unit:
    // 2,500,000 sample lines per second show as 2.5 and meet a goal of 2. The braced text only
    // fills the baseline column.
    figures.median("reply parsing", RunValue::counter("ReplyParsing", "items_per_second", "M/s", 1e-6),
                   {"replies per second"}, Figures::Goal::least(0.5));
    figures.median("streamed sample lines", RunValue::counter("StreamSampleLines", "items_per_second", "M/s", 1e-6),
                   {"lines per second"}, Figures::Goal::least(2));
    return true;
}();

}  // namespace

VELTRIX_BENCHMARK_MAIN();
