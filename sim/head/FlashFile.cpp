#include "sim/head/FlashFile.h"

#include <fstream>
#include <iterator>

#include "platform/files/WholeFile.h"
#include "platform/kernel/Debug.h"

namespace sim::head {

std::optional<std::string> FlashFile::read() const {
    std::ifstream file(m_path, std::ios::binary);
    if (!file) {
        return std::nullopt;
    }
    return std::string(std::istreambuf_iterator<char>(file), {});
}

void FlashFile::write(std::string_view content) const {
    std::string error;
    if (!platform::files::replaceFileWhole(m_path, content, &error)) {
        NKDbgPrintfW(L"%hs: the head cannot keep it: %hs\r\n", m_path.filename().c_str(), error.c_str());
    }
}

}  // namespace sim::head
