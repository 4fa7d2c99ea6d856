/*
 * Replaces the file whole through the platform helper; a failure goes to the debug output and the
 * caller is not told.
 */
#include "sim/head/FlashFile.h"

#include "platform/files/WholeFile.h"
#include "platform/kernel/Debug.h"

namespace sim::head {

void FlashFile::write(std::string_view content) const {
    std::string error;
    if (!platform::files::replaceFileWhole(m_path, content, &error)) {
        NKDbgPrintfW(L"%hs: the head cannot keep it: %hs\r\n", m_path.filename().c_str(), error.c_str());
    }
}

}  // namespace sim::head
