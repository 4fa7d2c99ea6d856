#include "tool/app/WriteCheck.h"

#include "platform/files/FileApi.h"
#include "tool/app/CEventLogger.h"
#include "tool/app/ProfilePaths.h"
#include "tool/app/RunFolder.h"
#include "tool/app/ToolStrings.h"
#include "tool/devices/ReadBackFile.h"
#include "tool/devices/ReadBackRoom.h"

namespace ostrel {

namespace {

std::wstring cannotWrite(const std::wstring& what, const std::wstring& path, const std::wstring& reason) {
    return what + L" " + shownPath(path) + L" cannot be written: " + reason;
}

// What the read-backs earlier runs left count for, and which they are; empty when no run left any.
// Each is replaced by the new one of its name, so its room is the new one's: only what a run adds
// to them is asked for, and removing them would free no more.
std::wstring earlierReadBacksWords(const std::vector<ReadBack>& readBacks) {
    std::wstring names;
    unsigned long long bytes = 0;
    std::size_t count = 0;
    for (const ReadBack& readBack : readBacks) {
        const unsigned long long earlier = ReadBackRoom::Of(readBack.path, readBack.bytes).earlier;
        if (earlier == 0) continue;
        names += (count++ == 0 ? L"" : L", ") + shownPath(readBack.path);
        bytes += earlier;
    }
    if (count == 0) return {};
    const std::wstring which = count == 1 ? std::wstring(L"the read-back an earlier run left")
                                          : L"the " + std::to_wstring(count) + L" read-backs earlier runs left";
    return L" Each read-back replaces the one an earlier run left and needs room only for what it adds; "
           L"the room of " + which + L" (" + std::to_wstring(bytes) + L" bytes: " + names +
           L") is counted as free for " + (count == 1 ? L"it." : L"them.");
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
        needed += ReadBackRoom::Of(readBack.path, readBack.bytes).Added();
    }
    if (logger || !readBacks.empty()) {
        if (std::wstring problem = roomProblem(needed, readBacks); !problem.empty())
            problems.push_back(std::move(problem));
    }
    return problems;
}

}  // namespace ostrel
