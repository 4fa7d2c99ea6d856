#include "tool/devices/ReadBackFile.h"

#include "platform/files/FileSystem.h"

ReadBackFile::ReadBackFile(const std::wstring& fileName) {
    if (const auto host = platform::files::hostPath(fileName)) m_file.emplace(*host);
}

void ReadBackFile::Append(std::span<const BYTE> bytes) {
    if (m_file) m_file->write(bytes.data(), bytes.size());
}

DWORD ReadBackFile::Keep() {
    if (!m_file) return ERROR_PATH_NOT_FOUND;
    if (m_file->commit()) return ERROR_SUCCESS;
    return m_file->failure() ? platform::files::systemErrorOf(m_file->failure()->number) : ERROR_GEN_FAILURE;
}
