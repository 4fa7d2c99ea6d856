#include "platform/files/WholeFileTransaction.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>

#include "platform/files/FileLayer.h"
#include "platform/files/LockHolder.h"
#include "platform/kernel/Utf8.h"

namespace platform::files {

namespace fs = std::filesystem;

namespace {

// The errno value a write fails with for an error a test injected.
int errnoOfInjected(DWORD error) {
    switch (error) {
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: return ENOSPC;
        case ERROR_ACCESS_DENIED: return EACCES;
        default: return EIO;
    }
}

// The read-only attribute of the original platform is the owner's write permission, and holds
// even for a privileged user (as the file layer's own opens do): a folder without it takes no
// new file.
int folderProblem(const fs::path& folder) {
    struct stat info {};
    if (::stat(folder.empty() ? "." : folder.c_str(), &info) != 0) return errno;
    if (!S_ISDIR(info.st_mode)) return ENOTDIR;
    return (info.st_mode & S_IWUSR) ? 0 : EACCES;
}

// The temporary files another writer held for longer than a writer waits. The next writer of
// such a file does not wait again while it is still held: a program that writes its settings
// key by key would wait once per key.
class StalledFiles {
public:
    bool contains(const fs::path& temporary) {
        std::lock_guard lock(m_mutex);
        return m_files.count(temporary) != 0;
    }
    void mark(const fs::path& temporary, bool stalled) {
        std::lock_guard lock(m_mutex);
        if (stalled) {
            m_files.insert(temporary);
        } else {
            m_files.erase(temporary);
        }
    }

private:
    std::mutex m_mutex;
    std::set<fs::path> m_files;
};

StalledFiles& stalledFiles() {
    static StalledFiles files;
    return files;
}

std::wstring mountOf(const fs::path& target) {
    DWORD error = ERROR_SUCCESS;
    const auto resolved = FileLayer::instance().resolve(platform::kernel::fromUtf8(target.string()), error);
    return resolved ? resolved->mount : std::wstring();
}

}  // namespace

std::string WholeFileFailure::reason() const {
    return number == EWOULDBLOCK ? "in use by " + holderText(holder) : std::strerror(number);
}

std::string WholeFileFailure::action() const {
    static constexpr const char* verbs[] = {"create", "write", "replace"};
    return std::string("cannot ") + verbs[static_cast<int>(step)];
}

std::string WholeFileFailure::text() const { return action() + " " + path.string() + ": " + reason(); }

fs::path WholeFileTransaction::temporaryPathOf(const fs::path& target) { return target.string() + ".tmp"; }

void WholeFileTransaction::removeLeftover(const fs::path& target) {
    const fs::path temporary = temporaryPathOf(target);
    // Not made when missing, and not waited for: a live writer holds its own.
    HeldFile leftover = HeldFile::take(temporary, O_WRONLY | O_NOFOLLOW, 0, HeldFile::Wait::no);
    if (leftover) ::unlink(temporary.c_str());
}

WholeFileTransaction::WholeFileTransaction(fs::path target)
    : m_target(std::move(target)), m_temporary(temporaryPathOf(m_target)), m_mount(mountOf(m_target)) {
    if (m_target.empty()) {
        fail(WholeFileFailure::Step::create, m_target, ENOENT);
        return;
    }
    std::error_code ignored;
    if (fs::is_directory(m_target, ignored)) {
        fail(WholeFileFailure::Step::replace, m_target, EISDIR);
        return;
    }
    if (const int problem = folderProblem(m_target.parent_path()); problem != 0) {
        fail(WholeFileFailure::Step::create, m_temporary, problem);
        return;
    }
    // Never through a link: the file a kill left is ours to empty, nothing it might point to.
    const HeldFile::Wait wait = stalledFiles().contains(m_temporary) ? HeldFile::Wait::no : HeldFile::Wait::yes;
    m_file = HeldFile::take(m_temporary, O_WRONLY | O_CREAT | O_NOFOLLOW, 0666, wait);
    stalledFiles().mark(m_temporary, !m_file && m_file.error() == EWOULDBLOCK);
    if (!m_file || ::ftruncate(m_file.fd(), 0) != 0) {
        fail(WholeFileFailure::Step::create, m_temporary, m_file ? errno : m_file.error());
        if (m_failure->number == EWOULDBLOCK) m_failure->holder = lockHolderOf(m_temporary);
    }
}

WholeFileTransaction::~WholeFileTransaction() { discard(); }

bool WholeFileTransaction::fail(WholeFileFailure::Step step, const fs::path& path, int number) {
    if (!m_failure) m_failure = WholeFileFailure{step, path, number, {}};
    return false;
}

std::size_t WholeFileTransaction::bytesThatFit(std::size_t size) {
    if (m_mount.empty()) return size;
    FileFaults& faults = FileLayer::instance().faults();
    if (const DWORD injected = faults.takeWriteFailure(m_mount); injected != ERROR_SUCCESS) {
        fail(WholeFileFailure::Step::write, m_temporary, errnoOfInjected(injected));
        return 0;
    }
    // Every byte is new: the file grows from empty.
    const auto granted = static_cast<std::size_t>(faults.takeWriteRoom(m_mount, size));
    m_roomTaken += granted;
    return granted;
}

void WholeFileTransaction::giveRoomBack(std::size_t bytes) const {
    if (!m_mount.empty() && bytes != 0) FileLayer::instance().faults().giveWriteRoom(m_mount, bytes);
}

bool WholeFileTransaction::write(const void* bytes, std::size_t size) {
    if (!ok() || m_done) return false;
    const std::size_t fits = bytesThatFit(size);
    const auto* next = static_cast<const char*>(bytes);
    for (std::size_t left = fits; left > 0;) {
        const ssize_t done = ::write(m_file.fd(), next, left);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return fail(WholeFileFailure::Step::write, m_temporary, done < 0 ? errno : EIO);
        next += done;
        left -= static_cast<std::size_t>(done);
    }
    return fits == size || fail(WholeFileFailure::Step::write, m_temporary, ENOSPC);
}

std::FILE* WholeFileTransaction::stream() {
    if (m_stream || !ok() || m_done) return m_stream;
    cookie_io_functions_t functions{};
    functions.write = [](void* self, const char* bytes, std::size_t size) -> ssize_t {
        auto* transaction = static_cast<WholeFileTransaction*>(self);
        if (transaction->write(bytes, size)) return static_cast<ssize_t>(size);
        errno = transaction->failure() ? transaction->failure()->number : EIO;
        return -1;
    };
    m_stream = ::fopencookie(this, "wb", functions);
    if (!m_stream) fail(WholeFileFailure::Step::write, m_temporary, errno);
    return m_stream;
}

bool WholeFileTransaction::closeStream() {
    if (!m_stream) return ok();
    // What the stream still buffers comes here as it closes.
    const int closed = std::fclose(m_stream);
    m_stream = nullptr;
    return closed == 0 ? ok() : fail(WholeFileFailure::Step::write, m_temporary, errno);
}

std::optional<std::uintmax_t> WholeFileTransaction::dropTarget() {
    // Never through a link: only the file of this name goes, nothing a link points to.
    struct stat old {};
    if (!ok() || m_done || ::lstat(m_target.c_str(), &old) != 0 || !S_ISREG(old.st_mode)) return std::nullopt;
    if (::unlink(m_target.c_str()) != 0) return std::nullopt;
    m_droppedMode = old.st_mode & 07777;
    if (old.st_size > 0) giveRoomBack(static_cast<std::size_t>(old.st_size));
    return static_cast<std::uintmax_t>(old.st_size);
}

bool WholeFileTransaction::commit() {
    if (m_done) return false;
    if (!closeStream()) {
        discard();
        return false;
    }
    // The new file is the old one with new content: it keeps the old one's permissions.
    struct stat old {};
    const bool replaces = ::stat(m_target.c_str(), &old) == 0;
    const std::optional<unsigned> mode = replaces ? std::optional<unsigned>(old.st_mode & 07777) : m_droppedMode;
    if (mode && ::fchmod(m_file.fd(), *mode) != 0) {
        fail(WholeFileFailure::Step::replace, m_target, errno);
    }
    // A kill needs no more than the bytes in the kernel before the rename; a sync would only add
    // a power cut's safety at the price of a disk round trip for every settings key.
    if (ok() && ::rename(m_temporary.c_str(), m_target.c_str()) != 0) {
        fail(WholeFileFailure::Step::replace, m_target, errno);
    }
    if (!ok()) {
        discard();
        return false;
    }
    m_done = true;
    // The old file went with the rename.
    if (old.st_size > 0) giveRoomBack(static_cast<std::size_t>(old.st_size));
    // Let go only now: the next writer finds the name free and makes a file of its own.
    m_file.close();
    return true;
}

void WholeFileTransaction::discard() {
    if (m_done) return;
    closeStream();
    m_done = true;
    // Removed while still held, so that no other writer is handed a file about to go; what it
    // took of the disk is free again.
    if (m_file && ::unlink(m_temporary.c_str()) == 0) giveRoomBack(m_roomTaken);
    m_file.close();
}

}  // namespace platform::files
