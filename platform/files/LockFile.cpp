#include "platform/files/LockFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

namespace platform::files {

namespace {

// The process named in a held lock file, or an empty text while the holder has not written it.
std::string holderOf(const std::filesystem::path& path) {
    std::ifstream file(path);
    std::string pid;
    file >> pid;
    return pid;
}

}  // namespace

std::unique_ptr<LockFile> LockFile::take(const std::filesystem::path& path, Refusal& refusal) {
    HeldFile file = HeldFile::take(path, O_RDWR | O_CREAT, 0644, HeldFile::Wait::no);
    if (!file) {
        refusal = file.error() == EWOULDBLOCK ? Refusal{true, holderOf(path), 0} : Refusal{false, {}, file.error()};
        return nullptr;
    }
    const std::string pid = std::to_string(::getpid()) + "\n";
    if (::ftruncate(file.fd(), 0) != 0 ||
        ::pwrite(file.fd(), pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size())) {
        refusal = Refusal{false, {}, errno};
        ::unlink(path.c_str());
        return nullptr;
    }
    return std::unique_ptr<LockFile>(new LockFile(path, std::move(file)));
}

LockFile::~LockFile() { ::unlink(m_path.c_str()); }

}  // namespace platform::files
