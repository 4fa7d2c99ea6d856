#pragma once
// One copy of the tool per settings file. The running copy holds a lock file beside the settings
// file and listens on a local socket named after that file; a second copy finds the lock taken,
// asks the first through the socket to restore its window and come to the front, and exits.
// Copies with settings files of their own run side by side.
//
// A folder that takes no lock file (read-only, full, or the name too long for one more suffix)
// takes no new settings file either, so the settings file there stays the one its name gives for
// as long as that lasts: the copy then holds the settings file itself. Every copy holds it beside
// its lock file, so a second copy meets the first in either form, also when the folder takes
// files again by the time it starts.
//
// The hold is taken before anything else the copy holds (its run folder) and let go after it, so
// that a second copy meets it for as long as the first holds anything, and gives way, however
// late in the first one's end it comes.

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/files/HeldFile.h"
#include "platform/files/LockFile.h"

class SingleInstance {
public:
    // Takes the lock of the settings file itself (through its links), whatever name it is given
    // by. None when another copy holds it (it has been asked to come to the front by
    // then), or when the lock file cannot be held (a link, a folder, a pipe in its place):
    // `problem` then says why.
    static std::unique_ptr<SingleInstance> Acquire(const std::filesystem::path& settingsFile, std::string& problem);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // What runs, on a thread of the instance's own, whenever another copy asks; empty: nothing.
    // Once this returns, the handler it replaced runs no more.
    void OnFrontRequest(std::function<void()> handler);

private:
    SingleInstance(std::unique_ptr<platform::files::LockFile> lock, platform::files::HeldFile settings, int socketFd);
    void Listen();
    void Answer(int peer);

    std::unique_ptr<platform::files::LockFile> m_lock;
    // The settings file itself, when it is there and may be read (none otherwise).
    platform::files::HeldFile m_settings;
    int m_socketFd;
    int m_wakeFd;
    std::mutex m_handlerLock;
    std::function<void()> m_onFrontRequest;
    std::thread m_thread;
};
