#include "tool/devices/ReadBackFile.h"

#include "platform/files/FileSystem.h"

ReadBackFile::ReadBackFile(const std::wstring& fileName) {
    if (const auto host = platform::files::hostPath(fileName)) m_file.emplace(*host);
}

void ReadBackFile::Append(std::span<const BYTE> bytes) {
    if (m_file) m_file->write(bytes.data(), bytes.size());
}

DWORD ReadBackFile::Error() const {
    if (!m_file) return ERROR_PATH_NOT_FOUND;
    return m_file->failure() ? platform::files::systemErrorOf(m_file->failure()->number) : ERROR_SUCCESS;
}

DWORD ReadBackFile::Keep() {
    if (m_file && m_file->commit()) return ERROR_SUCCESS;
    const DWORD error = Error();
    return error != ERROR_SUCCESS ? error : ERROR_GEN_FAILURE;
}
