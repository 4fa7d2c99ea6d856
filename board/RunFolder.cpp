#include "board/RunFolder.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace board {

namespace {

std::string cannotUse(const std::filesystem::path& path, const std::string& reason) {
    return "cannot use run folder " + path.string() + ": " + reason;
}

}  // namespace

std::unique_ptr<RunFolder> RunFolder::open(const std::filesystem::path& path, std::string& error) {
    std::error_code ec;
    if (std::filesystem::exists(path, ec) && !std::filesystem::is_directory(path, ec)) {
        error = cannotUse(path, std::strerror(ENOTDIR));
        return nullptr;
    }
    // A folder made here is the user's alone: the host ports in it take commands from whoever
    // can reach them.
    if (std::filesystem::create_directories(path, ec) && !ec) {
        std::filesystem::permissions(path, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace, ec);
    }
    if (ec) {
        error = cannotUse(path, ec.message());
        return nullptr;
    }
    // The meter keeps its EEPROM, clock and host ports in the folder: one it cannot write is
    // refused whole, before anything in it is read as if it were damaged.
    if (::access(path.c_str(), W_OK) != 0) {
        error = cannotUse(path, std::strerror(errno));
        return nullptr;
    }
    platform::files::LockFile::Refusal refusal;
    auto lock = platform::files::LockFile::take(path / lockFileName, refusal);
    if (lock) return std::unique_ptr<RunFolder>(new RunFolder(path, std::move(lock)));
    if (refusal.inUse) {
        error = "run folder " + path.string() + " is in use by " + refusal.holderText();
    } else {
        error = cannotUse(path, lockFileName + std::string(": ") + refusal.reason());
    }
    return nullptr;
}

}  // namespace board
