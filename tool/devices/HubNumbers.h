#pragma once
// The numbers the tool knows its hubs by ("Hub 2, Port 1" in panel titles and Scan lines). Hubs
// are numbered 1, 2, 3 as they are first found, and a hub found again under the same path (it left
// the bus and came back, or the list was taken anew) takes its own number again: a number names
// one hub for the life of the tool, whatever left or came back in between. The hub class asks as
// it builds hubs, on whichever thread enumerates them, so the numbers are kept under a lock.

#include <mutex>
#include <string>
#include <vector>

class HubNumbers {
public:
    // The number of the hub at this path (compared without regard to case, as the system does).
    int NumberFor(const std::wstring& hubPath);

private:
    std::mutex m_mutex;
    // The path of hub n at n - 1.
    std::vector<std::wstring> m_paths;
};
