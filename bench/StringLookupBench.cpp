// The display reads its texts by id at every repaint: StringManager::loadString over every id of
// the English table, with Russian selected (the library's text, or English for the few ids the
// library lacks) and with English selected.

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/Figures.h"
#include "board/BoardState.h"
#include "meter/core/ParameterStore.h"
#include "meter/core/StringManager.h"
#include "meter/resources/EnglishStrings.h"
#include "meter/resources/ProgramResources.h"
#include "platform/kernel/Modules.h"

namespace {

// A board in a folder of its own whose EEPROM selects `language`, with the strings initialised
// from the libraries beside the meter.
class MeterStrings {
public:
    explicit MeterStrings(WORD language) {
        std::string pattern = (std::filesystem::temp_directory_path() / "strings-XXXXXX").string();
        m_folder = mkdtemp(pattern.data());
        m_board = std::make_unique<board::BoardState>(m_folder);
        m_board->writeEeprom(58, static_cast<BYTE>(language));
        m_board->writeEeprom(59, static_cast<BYTE>(language >> 8));
        registerProgramResources();
        ParameterStore::registerParameters();
        platform::kernel::ModuleFolderScope libraries(VXRUSSIAN_FOLDER);
        StringManager::init(GetModuleHandleW(nullptr));
    }
    ~MeterStrings() {
        m_board.reset();
        std::filesystem::remove_all(m_folder);
    }

private:
    std::filesystem::path m_folder;
    std::unique_ptr<board::BoardState> m_board;
};

void LoadEveryString(benchmark::State& state, WORD language) {
    MeterStrings strings(language);
    if (StringManager::selectedLanguage() != language) {
        state.SkipWithError("language not selected (libVXRussian.so missing?)");
        return;
    }
    const STRING_RESOURCE_TABLE& table = englishStringTable();
    std::vector<UINT> ids;
    for (std::size_t i = 0; i < table.count; ++i) {
        ids.push_back(table.strings[i].id);
    }
    for (auto _ : state) {
        for (UINT id : ids) {
            benchmark::DoNotOptimize(StringManager::loadString(id));
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * ids.size()));
}
BENCHMARK_CAPTURE(LoadEveryString, English, StringManager::english);
BENCHMARK_CAPTURE(LoadEveryString, Russian, StringManager::russian);

const bool declared = [] {
    auto& figures = Figures::instance();
    figures.median("loadString, Russian", RunValue::counter("LoadEveryString/Russian", "items_per_second", "M/s", 1e-6),
                   {"English", RunValue::counter("LoadEveryString/English", "items_per_second", "M/s", 1e-6)},
                   Figures::Goal::least(5));
    return true;
}();

}  // namespace

VELTRIX_BENCHMARK_MAIN();
