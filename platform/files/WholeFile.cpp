#include "platform/files/WholeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace platform::files {

namespace {

bool fail(std::string* error, const std::string& reason) {
    if (error) *error = reason;
    return false;
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// A file of its own beside `path` (a unique name, so that two writers never share one), removed
// again unless it was renamed into place.
class SiblingFile {
public:
    explicit SiblingFile(const std::filesystem::path& path) : m_name(path.string() + ".XXXXXX") {
        const int fd = ::mkstemp(m_name.data());
        if (fd < 0) {
            m_name.clear();
            return;
        }
        // mkstemp makes the file private to its owner; the file it replaces was not.
        ::fchmod(fd, 0644);
        m_file.reset(::fdopen(fd, "wb"));
        if (!m_file) ::close(fd);
    }
    ~SiblingFile() {
        m_file.reset();
        if (!m_name.empty()) ::unlink(m_name.c_str());
    }
    SiblingFile(const SiblingFile&) = delete;
    SiblingFile& operator=(const SiblingFile&) = delete;

    std::FILE* file() const { return m_file.get(); }

    // Flushes and closes the file, then renames it over `path`.
    bool moveOver(const std::filesystem::path& path, std::string* error) {
        // A kill needs no more than the bytes in the kernel before the rename; fsync would only
        // add a power cut's safety at the price of a disk round trip for every settings key.
        if (std::fflush(m_file.get()) != 0) return fail(error, std::strerror(errno));
        if (std::fclose(m_file.release()) != 0) return fail(error, std::strerror(errno));
        if (::rename(m_name.c_str(), path.c_str()) != 0) return fail(error, std::strerror(errno));
        m_name.clear();
        return true;
    }

private:
    std::string m_name;
    std::unique_ptr<std::FILE, FileCloser> m_file;
};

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
    result.size = got;
    result.outcome =
        got > maxBytes ? SmallFileRead::Outcome::tooLarge : SmallFileRead::Outcome::read;
    if (got > maxBytes)
        result.content.clear();
    return result;
}

bool canReplaceFileWhole(const std::filesystem::path& path, std::string* error) {
    if (path.empty()) return fail(error, "an empty file name");
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) return fail(error, std::strerror(EISDIR));
    SiblingFile probe(path);
    if (!probe.file()) return fail(error, std::strerror(errno));
    return true;
}

bool replaceFileWhole(const std::filesystem::path& path, const WholeFileWriter& write, std::string* error) {
    if (path.empty()) return fail(error, "an empty file name");
    SiblingFile sibling(path);
    if (!sibling.file()) return fail(error, std::strerror(errno));
    errno = 0;
    if (!write(sibling.file()) || std::ferror(sibling.file())) {
        return fail(error, errno != 0 ? std::strerror(errno) : "cannot make the file's content");
    }
    return sibling.moveOver(path, error);
}

bool replaceFileWhole(const std::filesystem::path& path, std::string_view bytes, std::string* error) {
    return replaceFileWhole(
        path,
        [bytes](std::FILE* file) { return std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size(); },
        error);
}

}  // namespace platform::files
