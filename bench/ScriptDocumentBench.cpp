// Parsing a script document of realistic shape and size (about 200 KB: templates, resource sets,
// views with layouts, bindings, computed values and menus) with our JSON reader, beside
// nlohmann-json building its DOM from the same bytes.

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <string>

#include "bench/Figures.h"
#include "meter/ui/JsonReader.h"

namespace {

// Returns one layout element as JSON text. The remainder of index by 6 picks its shape, and view
// and index together keep the names apart: view 3, index 7 gives "E3_7" in the shape of case 1.
// The shapes differ in nesting, value types and number formats, so that a parser meets more than
// one repeated pattern.
std::string element(int view, int index) {
    const std::string name = "\"E" + std::to_string(view) + "_" + std::to_string(index) + "\"";
    switch (index % 6) {
    case 0:
        return "{\"Name\": " + name + ", \"Type\": \"Text\", \"'Template\": \"Label\", \"Text\": {\"'String\": " +
               std::to_string(10000 + index) + "}, \"Top\": {\"At\": \"Top\", \"Margin\": 2}, \"VAlign\": \"Top\"}";
    case 1:
        // The bytes C2 B5 are the micro sign in UTF-8, so the document is not pure ASCII. The hex
        // escape ends at the W only because W is no hex digit; a digit or a letter from A to F
        // there would be taken into it.
        return "{\"Name\": " + name +
               ", \"Type\": \"Reading\", \"Top\": {\"At\": \"Bottom\", \"Of\": \"Title\"}, \"Bottom\": {\"At\": "
               "\"Bottom\", \"Margin\": 40}, \"Text\": {\"'Bind\": \"ReadingText\"}, \"Units\": {\"'Bind\": "
               "\"ReadingUnits\"}, \"Fit\": \"-888.8\", \"UnitsFit\": \"\xC2\xB5W\", \"ReadingLevel\": {\"'If\": "
               "{\"'Bind\": \"OverRange\"}, \"Value\": 1, \"Else\": 0}, \"LevelColors\": {\"'Resource\": \"Levels\"}}";
    case 2:
        // LevelColors mixes plain numbers with an object in one array, so its items cannot be read
        // as a single type.
        return "{\"Name\": " + name +
               ", \"Type\": \"Barchart\", \"Left\": {\"At\": \"Left\", \"Margin\": 3}, \"Right\": {\"At\": "
               "\"Right\", \"Margin\": 3}, \"ScaleMin\": 0, \"ScaleMax\": 100.5, \"Value\": {\"'Bind\": "
               "\"BarValue\"}, \"LevelColors\": [255, {\"R\": 0, \"G\": 160, \"B\": 0}, 16711680]}";
    case 3:
        return "{\"Name\": " + name +
               ", \"Type\": \"Border\", \"Thickness\": 2, \"IsVisible\": {\"'And\": [{\"'Not\": {\"'Bind\": "
               "\"Hide\"}}, {\"'Bind\": \"Shown\"}]}}";
    case 4:
        // The last item of Commands is itself an array, beside items that are objects.
        return "{\"Name\": " + name +
               ", \"Type\": \"Menu\", \"Commands\": [{\"Caption\": \"Back\", \"Function\": \"PopOverlayView\"}, "
               "{\"Caption\": {\"'String\": 10210}, \"IsSubMenu\": true, \"Function\": \"PushOverlayView\", "
               "\"ViewName\": \"Popup\", \"NewSet\": false}, [{\"Function\": \"PopOverlayViewSet\"}, "
               "{\"Function\": \"SetScreen\", \"ScreenName\": \"MainMenu\"}]], \"SelectedIndex\": {\"'Bind\": "
               "\"PopupIndex\"}}";
    default:
        // Covers the longer number forms: a sign, a fraction, and exponents with either case of e
        // and either sign. -1.25e-3 is -0.00125 and 2.5E+3 is 2500.
        return "{\"Name\": " + name +
               ", \"Type\": \"LineGraph\", \"ScaleMin\": -1.25e-3, \"ScaleMax\": 2.5E+3, \"Duration\": 20, "
               "\"HGridLines\": [0, 0.25, 0.5, 0.75, 1], \"Font\": {\"Name\": \"Arial\", \"Weight\": \"Bold\", "
               "\"Height\": 14}, \"TimeStamp\": {\"'Bind\": \"Time\"}, \"Value\": {\"'[]\": [1, 2, 3], \"Index\": "
               "{\"'Bind\": \"Which\"}}}";
    }
}

// Writes the fixed templates and resources, then whole views until the text reaches targetSize,
// then the closing braces. The result must stay valid JSON, since both parsers read it.
std::string scriptDocument(std::size_t targetSize) {
    std::string text =
        "{\n  \"Templates\": {\"SmallFont\": {\"Name\": \"Arial\", \"Weight\": \"Normal\", \"Height\": 12},\n"
        "    \"Label\": {\"Font\": {\"'Template\": \"SmallFont\"}, \"TextAlign\": \"Center\"},\n"
        "    \"SoftKeys\": [{\"Name\": \"Bar\", \"Type\": \"Menubar\", \"Commands\": {\"'Bind\": \"SoftKeys\"}}]},\n"
        "  \"Resources\": {\"StartupSets\": [\"Base\"], \"Sets\": {\"Base\": {\"Fore\": {\"Type\": \"Color\", "
        "\"Value\": 0}, \"Levels\": {\"Type\": \"Color[]\", \"Value\": [255, {\"R\": 0, \"G\": 160, \"B\": 0}, "
        "16711680]}}, \"ColorScheme 1\": {\"Fore\": {\"Type\": \"Color\", \"Value\": 16777215}}}},\n"
        "  \"Views\": {\n";
    // The size is tested only between views, so the text ends up past the target by at most about
    // one view and the closing braces. A target smaller than the opening part gives an empty but
    // valid "Views" object.
    for (int view = 0; text.size() < targetSize; ++view) {
        // The comma goes before each view but the first, because JSON allows none after the last.
        if (view > 0) {
            text += ",\n";
        }
        text += "    \"View" + std::to_string(view) +
                "\": {\"BackColor\": {\"R\": 255, \"G\": 255, \"B\": 255}, \"ForeColor\": {\"'Resource\": "
                "\"Fore\"},\n      \"Keys\": [{\"Key\": \"Enter\", \"Command\": {\"Function\": \"SetProperty\", "
                "\"Name\": \"Mode\", \"Type\": \"Number\", \"Value\": 2}}],\n      \"Layout\": [\n";
        // Twelve elements take each of the six shapes twice, at index 0 and 6, 1 and 7, and so on.
        for (int index = 0; index < 12; ++index) {
            text += (index ? ",\n        " : "        ") + element(view, index);
        }
        text += "\n      ],\n      \"MenuPanelLayout\": {\"'Template\": \"SoftKeys\"}}";
    }
    text += "\n  }\n}\n";
    return text;
}

// Built on the first call and kept, so both benchmarks parse the same 204800 or more bytes. Each
// fetches it before its loop, which keeps the building out of the measured time.
const std::string& document() {
    static const std::string text = scriptDocument(200 * 1024);
    return text;
}

void ourReader(benchmark::State& state) {
    const std::string& text = document();
    // Reader and value live inside the loop, so every pass starts afresh and the time includes
    // destroying the parsed value, as it does for the other parser.
    for (auto _ : state) {
        Json::Reader reader(text);
        Json::Value value;
        Json::parseValue(reader, value);
        benchmark::DoNotOptimize(value);
    }
    // Total bytes parsed, from which the library reports a throughput.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void nlohmannJson(benchmark::State& state) {
    const std::string& text = document();
    for (auto _ : state) {
        nlohmann::json value = nlohmann::json::parse(text);
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

BENCHMARK(ourReader)->Unit(benchmark::kMicrosecond);
BENCHMARK(nlohmannJson)->Unit(benchmark::kMicrosecond);

// The initializer runs before the benchmarks do, so the ratio is already declared when their times
// arrive. The run names must match the registered function names, and both times use "us" so that
// the ratio compares like with like.
const bool declared = [] {
    auto& figures = Figures::instance();
    figures.ratio("our reader / nlohmann-json", RunValue::wallTime("ourReader", "us"),
                  RunValue::wallTime("nlohmannJson", "us"), "nlohmann-json DOM", Figures::Goal::most(1.5));
    return true;
}();

}  // namespace

VELTRIX_BENCHMARK_MAIN();
