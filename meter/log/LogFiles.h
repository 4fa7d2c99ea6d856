#pragma once
// Where logs go: the log folder on the first removable disk that is present, the free space of
// that disk, the next free file name and the logs already there. A disk that is present answers
// the creation of its root with success or "already exists"; an absent one refuses it.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace LogFiles {

// "\Removable Disk\Log Files", else "\Removable Disk2\Log Files", created when its disk is
// present; empty when neither disk is.
std::optional<std::wstring> logFolder();
// Bytes available to the caller on the first present disk; 0 without one or when the query fails.
std::uint64_t checkLogDisk();

// The base name a head serial number gives: every path separator, ":", "*", "?", the double
// quote, "<", ">", "|" and control character becomes "_", so that the name always stays a file
// name in the log folder.
std::wstring safeBaseName(const std::wstring& serialNumber);
// "<folder>\<base>_NN.txt" with the first n from 1 that names nothing (no file, folder or link,
// also one that leads nowhere), names compared ignoring case (at least two digits). The base is a
// safe name: no wildcard characters.
std::wstring makeLogFileName(const std::wstring& folder, const std::wstring& baseName);
// The names of the ".txt" files (not folders, nor links that lead nowhere) in the folder, in the
// order of their numbers
// ("_9", "_10", "_100"), the rest of the name compared ignoring case.
std::vector<std::wstring> listLogFiles(const std::wstring& folder);

}  // namespace LogFiles
