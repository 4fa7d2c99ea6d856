#include "tool/app/WriteCheck.h"

#include <optional>

#include "platform/files/FileApi.h"
#include "tool/app/CEventLogger.h"
#include "tool/app/ProfilePaths.h"
#include "tool/app/RunFolder.h"
#include "tool/app/ToolStrings.h"
#include "tool/devices/ReadBackFile.h"

namespace ostrel {

namespace {

std::wstring cannotWrite(const std::wstring& what, const std::wstring& path, const std::wstring& reason) {
    return what + L" " + shownPath(path) + L" cannot be written: " + reason;
}

// The size of a file that is there; none for a file that is not.
std::optional<unsigned long long> existingBytes(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return std::nullopt;
    return (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// Why the room of earlier read-backs counts, and which of them can go; empty when no run left any.
// A read-back is written beside the file of its name and replaces it only once read back whole
// (so that a failed read never costs the last good one): until then both take room.
std::wstring earlierReadBacksWords(const std::vector<ReadBack>& readBacks) {
    std::wstring names;
    unsigned long long bytes = 0;
    std::size_t count = 0;
    for (const ReadBack& readBack : readBacks) {
        const auto size = existingBytes(readBack.path);
        if (!size) continue;
        names += (count++ == 0 ? L"" : L", ") + shownPath(readBack.path);
        bytes += *size;
    }
    if (count == 0) return {};
    const std::wstring which =
        count == 1 ? std::wstring(L"the read-back an earlier run left")
                   : L"the " + std::to_wstring(count) + L" read-backs earlier runs left";
    return L" Each read-back is written beside the one an earlier run left and replaces it only once read back "
           L"whole; " + which + L" (" + std::to_wstring(bytes) + L" bytes: " + names +
           L") can be removed to make room.";
}

// The room the run folder lacks, in words; empty when it has what a run needs.
std::wstring roomProblem(unsigned long long needed, const std::vector<ReadBack>& readBacks) {
    ULARGE_INTEGER available{};
    if (!GetDiskFreeSpaceExW(runFolder().c_str(), &available, nullptr, nullptr)) return {};
    const std::wstring folder = L"the run folder " + shownPath(runFolder());
    const std::wstring full = systemMessage(ERROR_DISK_FULL);
    if (available.QuadPart < leastRunFolderRoom) return folder + L" has less than 1 MiB free: " + full;
    if (available.QuadPart >= needed) return {};
    return folder + L" has " + std::to_wstring(available.QuadPart) + L" bytes free, less than the " +
           std::to_wstring(needed) + L" bytes the read-backs of the bound panels need: " + full +
           earlierReadBacksWords(readBacks);
}

}  // namespace

std::vector<std::wstring> writeProblems(const CEventLogger* logger, const std::vector<ReadBack>& readBacks) {
    std::vector<std::wstring> problems;
    if (logger) {
        if (const std::wstring problem = logger->OpenProblem(); !problem.empty())
            problems.push_back(cannotWrite(L"the event log", logger->GetPath(), problem));
    }
    unsigned long long needed = 0;
    for (const ReadBack& readBack : readBacks) {
        // Made and dropped at once: the file a run would fill.
        if (const DWORD error = ReadBackFile(readBack.path).Error(); error != ERROR_SUCCESS)
            problems.push_back(cannotWrite(L"the read-back", readBack.path, systemMessage(static_cast<int>(error))));
        needed += readBack.bytes;
    }
    if (logger || !readBacks.empty()) {
        if (std::wstring problem = roomProblem(needed, readBacks); !problem.empty())
            problems.push_back(std::move(problem));
    }
    return problems;
}

}  // namespace ostrel
