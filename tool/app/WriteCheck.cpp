#include "tool/app/WriteCheck.h"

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

// The room the run folder lacks, in words; empty when it has what a run needs.
std::wstring roomProblem(unsigned long long needed) {
    ULARGE_INTEGER available{};
    if (!GetDiskFreeSpaceExW(runFolder().c_str(), &available, nullptr, nullptr)) return {};
    const std::wstring folder = L"the run folder " + shownPath(runFolder());
    const std::wstring full = systemMessage(ERROR_DISK_FULL);
    if (available.QuadPart < leastRunFolderRoom) return folder + L" has less than 1 MiB free: " + full;
    if (available.QuadPart >= needed) return {};
    return folder + L" has " + std::to_wstring(available.QuadPart) + L" bytes free, less than the " +
           std::to_wstring(needed) + L" bytes the read-backs of the bound panels need: " + full;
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
        if (std::wstring problem = roomProblem(needed); !problem.empty()) problems.push_back(std::move(problem));
    }
    return problems;
}

}  // namespace ostrel
