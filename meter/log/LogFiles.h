#pragma once
// Where logs go: the log folder on the first removable disk that can hold it, the free space of
// that disk, the next free file name and the logs already there. A disk that is present answers
// the creation of its root with success or "already exists"; an absent one refuses it. The disk
// the logs go to is decided here alone, so that the writer, its free-space watch, the log screens
// and the start-up line all speak of the same card.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace LogFiles {

// The disk the logs go to: "\Removable Disk" when its "Log Files" folder can be had (it is made
// when missing), else "\Removable Disk2" the same way; none when neither disk takes logs.
std::optional<std::wstring> logDisk();
// "Log Files" on the log disk, made when missing; none without a log disk.
std::optional<std::wstring> logFolder();
// Bytes available to the caller on the log disk; 0 without one or when the query fails.
std::uint64_t checkLogDisk();
// The removable disk `path` lies on ("\Removable Disk2" for "\Removable Disk2\Log Files\a.txt",
// the disk named as the path names it, compared ignoring case); empty when it lies on none.
std::wstring diskOf(const std::wstring& path);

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
