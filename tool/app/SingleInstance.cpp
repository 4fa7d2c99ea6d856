#include "tool/app/SingleInstance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/files/FileSystem.h"

namespace {

constexpr char frontRequest[] = "front\n";
// How long a copy that connected may take to send its request.
constexpr int requestWaitMs = 1000;

// An abstract socket (no file to leave behind) named after the settings file.
sockaddr_un addressFor(const std::filesystem::path& settingsFile, socklen_t& length) {
    const std::string key = std::filesystem::absolute(settingsFile).lexically_normal().string();
    const std::string name = "ostrel-" + std::to_string(std::hash<std::string>{}(key));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    return address;
}

// The request is sent as one write that never raises a signal: a first copy that is ending may
// close the connection before it reads, and this copy is then to give way all the same.
void askFirstCopy(const std::filesystem::path& settingsFile) {
    socklen_t length = 0;
    const sockaddr_un address = addressFor(settingsFile, length);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0) {
        (void)!::send(fd, frontRequest, sizeof frontRequest - 1, MSG_NOSIGNAL);
    }
    ::close(fd);
}

// The one name of the file the settings are written to, whatever name it was given by: settings
// are written through links to the file the last one names (a link that leads nowhere names the
// file to be made), so two names of one file are one tool's.
std::filesystem::path settingsFileItself(const std::filesystem::path& given) {
    const auto file = platform::files::followLinks(std::filesystem::absolute(given));
    std::error_code error;
    const auto canonical = std::filesystem::weakly_canonical(file.value_or(given), error);
    return error ? std::filesystem::absolute(given).lexically_normal() : canonical;
}

}  // namespace

std::unique_ptr<SingleInstance> SingleInstance::Acquire(const std::filesystem::path& given, std::string& problem) {
    const std::filesystem::path settingsFile = settingsFileItself(given);
    std::error_code error;
    std::filesystem::create_directories(settingsFile.parent_path(), error);
    const std::filesystem::path lockPath = settingsFile.string() + ".lock";
    platform::files::LockFile::Refusal refusal;
    auto lock = platform::files::LockFile::take(lockPath, refusal);
    // A lock file that is there but cannot be held ends the start.
    if (!lock && !refusal.inUse && !refusal.noFileTaken()) {
        problem = lockPath.filename().string() + ": " + refusal.reason();
        return nullptr;
    }
    // The settings file itself is held too, when it is there and may be read: a copy whose folder
    // took no lock file holds only that.
    platform::files::HeldFile settings;
    if (!refusal.inUse)
        settings = platform::files::HeldFile::take(settingsFile, O_RDONLY, 0, platform::files::HeldFile::Wait::no);
    if (refusal.inUse || settings.error() == EWOULDBLOCK) {
        askFirstCopy(settingsFile);
        return nullptr;
    }
    socklen_t length = 0;
    const sockaddr_un address = addressFor(settingsFile, length);
    int socketFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socketFd >= 0 && (::bind(socketFd, reinterpret_cast<const sockaddr*>(&address), length) != 0 ||
                          ::listen(socketFd, 16) != 0)) {
        ::close(socketFd);
        socketFd = -1;
    }
    return std::unique_ptr<SingleInstance>(new SingleInstance(std::move(lock), std::move(settings), socketFd));
}

SingleInstance::SingleInstance(std::unique_ptr<platform::files::LockFile> lock, platform::files::HeldFile settings,
                               int socketFd)
    : m_lock(std::move(lock)),
      m_settings(std::move(settings)),
      m_socketFd(socketFd),
      m_wakeFd(::eventfd(0, EFD_CLOEXEC)) {
    if (m_socketFd >= 0) {
        m_thread = std::thread([this] { Listen(); });
    }
}

SingleInstance::~SingleInstance() {
    const std::uint64_t one = 1;
    (void)!::write(m_wakeFd, &one, sizeof one);
    if (m_thread.joinable()) m_thread.join();
    ::close(m_wakeFd);
    if (m_socketFd >= 0) ::close(m_socketFd);
}

void SingleInstance::OnFrontRequest(std::function<void()> handler) {
    std::lock_guard lock(m_handlerLock);
    m_onFrontRequest = std::move(handler);
}

void SingleInstance::Listen() {
    for (;;) {
        pollfd fds[2] = {{m_socketFd, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents != 0) return;
        const int peer = ::accept4(m_socketFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (peer < 0) continue;
        Answer(peer);
        ::close(peer);
    }
}

void SingleInstance::Answer(int peer) {
    // Whoever connects only asks. Its request is read before the connection closes, so that the
    // asking copy's write never meets a closed socket; a copy that sends nothing in time is asked
    // for nothing more.
    pollfd request{peer, POLLIN, 0};
    char bytes[sizeof frontRequest];
    while (::poll(&request, 1, requestWaitMs) < 0 && errno == EINTR) {
    }
    if ((request.revents & POLLIN) != 0) (void)!::recv(peer, bytes, sizeof bytes, MSG_DONTWAIT);
    std::lock_guard lock(m_handlerLock);
    if (m_onFrontRequest) m_onFrontRequest();
}
