#pragma once
// One copy of the tool per settings file. The running copy holds a lock file beside the settings
// file and listens on a local socket named after that file; a second copy finds the lock taken,
// asks the first through the socket to restore its window and come to the front, and exits.
// Copies with settings files of their own run side by side.

#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

class SingleInstance {
public:
    // Takes the lock; `onFrontRequest` runs on a thread of the instance's own whenever another
    // copy asks. None when another copy holds the lock (it has been asked by then).
    static std::unique_ptr<SingleInstance> Acquire(const std::filesystem::path& settingsFile,
                                                   std::function<void()> onFrontRequest);
    // When another copy holds the settings file, asks it to come to the front and returns true;
    // takes nothing.
    static bool AskRunningCopy(const std::filesystem::path& settingsFile);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

private:
    SingleInstance(int lockFd, int socketFd, std::function<void()> onFrontRequest);
    void Listen();

    int m_lockFd;
    int m_socketFd;
    int m_wakeFd;
    std::function<void()> m_onFrontRequest;
    std::thread m_thread;
};
