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

bool runFolderIsFull() {
    ULARGE_INTEGER available{};
    return GetDiskFreeSpaceExW(runFolder().c_str(), &available, nullptr, nullptr) &&
           available.QuadPart < leastRunFolderRoom;
}

}  // namespace

std::vector<std::wstring> writeProblems(const CEventLogger* logger, const std::vector<std::wstring>& readBacks) {
    std::vector<std::wstring> problems;
    if (logger) {
        if (const std::wstring problem = logger->OpenProblem(); !problem.empty())
            problems.push_back(cannotWrite(L"the event log", logger->GetPath(), problem));
    }
    for (const std::wstring& path : readBacks) {
        // Made and dropped at once: the file a run would fill.
        if (const DWORD error = ReadBackFile(path).Error(); error != ERROR_SUCCESS)
            problems.push_back(cannotWrite(L"the read-back", path, systemMessage(static_cast<int>(error))));
    }
    if ((logger || !readBacks.empty()) && runFolderIsFull()) {
        problems.push_back(L"the run folder " + shownPath(runFolder()) + L" has less than 1 MiB free: " +
                           systemMessage(ERROR_DISK_FULL));
    }
    return problems;
}

}  // namespace ostrel
