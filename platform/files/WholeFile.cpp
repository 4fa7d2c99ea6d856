/*
 * Replaces files whole and reads small ones back. Writing goes through a WholeFileTransaction: the
 * content goes to a temporary file that commit renames over the target, and leaving early lets the
 * destructor remove it. Reading opens first and then judges the open descriptor, so the file
 * checked is the file read.
 */
#include "platform/files/WholeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/files/WholeFileTransaction.h"

namespace platform::files {

namespace {

// Returns false so that callers can chain it after a failed step. Without a recorded failure, it
// was the writer that gave up.
bool failed(const WholeFileTransaction& file, std::string* error) {
    if (error) *error = file.failure() ? file.failure()->reason() : "cannot make the file's content";
    return false;
}

class OpenFd {
public:
    explicit OpenFd(int fd) : m_fd(fd) {}
    ~OpenFd() { ::close(m_fd); }
    OpenFd(const OpenFd&) = delete;
    OpenFd& operator=(const OpenFd&) = delete;

private:
    int m_fd;
};

SmallFileRead unreadable(std::string reason) {
    SmallFileRead result;
    result.outcome = SmallFileRead::Outcome::unreadable;
    result.reason = std::move(reason);
    return result;
}

// A name that does not open for want of its file: nothing there, or a link to nothing.
SmallFileRead absent(const std::filesystem::path& path) {
    // The open follows links, so its ENOENT fits both cases; lstat finds the link itself.
    struct stat link {};
    return ::lstat(path.c_str(), &link) == 0 ? unreadable("a link that leads nowhere")
                                             : SmallFileRead{};
}

}  // namespace

SmallFileRead readSmallFile(const std::filesystem::path& path, std::size_t maxBytes) {
    // Without O_NONBLOCK a pipe would hold the open until a writer came.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? absent(path) : unreadable(std::strerror(errno));
    const OpenFd open(fd);
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return unreadable(std::strerror(errno));
    // A folder opens read-only without an error, so it has to be told apart here.
    if (S_ISDIR(info.st_mode))
        return unreadable(std::strerror(EISDIR));
    if (!S_ISREG(info.st_mode))
        return unreadable("not a regular file");
    SmallFileRead result;
    result.size = static_cast<std::uintmax_t>(info.st_size);
    if (result.size > maxBytes) {
        result.outcome = SmallFileRead::Outcome::tooLarge;
        return result;
    }
    // One byte past the limit tells a file that grew meanwhile.
    result.content.resize(maxBytes + 1);
    std::size_t got = 0;
    // A read may return less than asked, so this goes on to the end of the file or a full buffer.
    // With maxBytes 100 the buffer holds 101: 100 bytes read are accepted, 101 are too large.
    while (got < result.content.size()) {
        const ssize_t done = ::read(fd, result.content.data() + got, result.content.size() - got);
        if (done < 0 && errno == EINTR)
            continue;
        if (done < 0)
            return unreadable(std::strerror(errno));
        if (done == 0)
            break;
        got += static_cast<std::size_t>(done);
    }
    result.content.resize(got);
    // The count read replaces the earlier size, as the file may have changed since; for one that
    // grew past the limit it is maxBytes + 1, not the full size.
    result.size = got;
    result.outcome =
        got > maxBytes ? SmallFileRead::Outcome::tooLarge : SmallFileRead::Outcome::read;
    if (got > maxBytes)
        result.content.clear();
    return result;
}

bool canReplaceFileWhole(const std::filesystem::path& path, std::string* error) {
    if (path.empty()) {
        if (error) *error = "an empty file name";
        return false;
    }
    // Constructing the transaction makes the checks and the temporary file; its destructor removes
    // that file, and the target is never touched.
    WholeFileTransaction probe(path);
    return probe.ok() || failed(probe, error);
}

bool replaceFileWhole(const std::filesystem::path& path, const WholeFileWriter& write, std::string* error) {
    if (path.empty()) return canReplaceFileWhole(path, error);
    WholeFileTransaction file(path);
    std::FILE* stream = file.stream();
    // The writer must not close the stream, which belongs to the transaction. Bytes still buffered
    // here are written when commit closes it, so a full disk may show only there.
    if (!stream || !write(stream) || std::ferror(stream)) return failed(file, error);
    return file.commit() || failed(file, error);
}

bool replaceFileWhole(const std::filesystem::path& path, std::string_view bytes, std::string* error) {
    return replaceFileWhole(
        path,
        [bytes](std::FILE* file) { return std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size(); },
        error);
}

}  // namespace platform::files
