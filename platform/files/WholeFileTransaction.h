#pragma once
// A file written whole, as one small transaction: the new content goes to "NAME.tmp" beside the
// target, which is then committed (flushed, given the old file's mode, renamed over the target in
// one step) or discarded. A kill at any moment leaves the old file or the new one, never a cut
// one, and at most a "NAME.tmp" that the next writer of the target takes over (or a start-up
// sweep removes). Files that only grow (logs) append instead; they do not come here.
//
// The temporary file is held under a lock of its own from creation to commit or discard, so two
// writers of one target (threads, or programs sharing a folder) take turns, and neither ever
// writes into the other's file. Writes honour the disk conditions tests impose on the target's
// mount (a write failure, a room that fills). Works on host paths, from any thread; one
// transaction is used by one thread.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/files/HeldFile.h"

namespace platform::files {

// The step of a transaction that failed, the file it failed on and the system's errno value.
struct WholeFileFailure {
    enum class Step { create, write, replace };

    Step step;
    std::filesystem::path path;
    int number;
    // For EWOULDBLOCK (another writer held the file for too long): the holder's process id, ""
    // when it cannot be named.
    std::string holder;

    // What could not be done: "cannot create", "cannot write", "cannot replace".
    std::string action() const;
    // The system's words for the error ("No space left on device"), or who held the file ("in use
    // by process N").
    std::string reason() const;
    // The action, the path and the reason: "cannot create /x/Ostrel.ini.tmp: Permission denied".
    std::string text() const;
};

class WholeFileTransaction {
public:
    // Creates (or takes over) the temporary file beside `target`, waiting a bounded while
    // (HeldFile::waitLimit) while another writer holds it; not again, while that writer still
    // holds it, once a wait ran out. A target that is a folder, a folder that takes no file, and the like fail here.
    explicit WholeFileTransaction(std::filesystem::path target);
    // Discards what was not committed.
    ~WholeFileTransaction();
    WholeFileTransaction(const WholeFileTransaction&) = delete;
    WholeFileTransaction& operator=(const WholeFileTransaction&) = delete;

    static std::filesystem::path temporaryPathOf(const std::filesystem::path& target);
    // Removes the temporary file a writer killed amid its transaction left beside `target`;
    // one a live writer holds stays (it is that writer's to commit or discard).
    static void removeLeftover(const std::filesystem::path& target);

    bool ok() const { return !m_failure; }
    // What failed, once a step has.
    const std::optional<WholeFileFailure>& failure() const { return m_failure; }
    const std::filesystem::path& target() const { return m_target; }

    // Adds bytes to the new content; false once a step has failed.
    bool write(const void* bytes, std::size_t size);
    bool write(std::string_view bytes) { return write(bytes.data(), bytes.size()); }
    // A stream whose writes go to `write`, for writers that want one; it lives until the commit
    // or the discard. Null once a step has failed.
    std::FILE* stream();
    // Removes the target now, for a writer whose disk cannot hold it and the new content at once:
    // its room comes back at once, and a step that fails after this leaves no file of that name.
    // The new content still takes the removed file's mode. The bytes the target held; none when
    // there was no plain file to remove, or it could not go.
    std::optional<std::uintmax_t> dropTarget();
    // Puts the new content in place of the target: false, the target as it was and nothing
    // left beside it, when a step fails.
    bool commit();
    // Removes the new content (nothing after a commit).
    void discard();

private:
    bool fail(WholeFileFailure::Step step, const std::filesystem::path& path, int number);
    // How many of `size` more bytes the disk conditions let through; 0 with the failure set.
    std::size_t bytesThatFit(std::size_t size);
    bool closeStream();
    void giveRoomBack(std::size_t bytes) const;

    std::filesystem::path m_target;
    std::filesystem::path m_temporary;
    // The target's mount, whose disk conditions the writes honour; empty for none.
    std::wstring m_mount;
    HeldFile m_file;
    std::FILE* m_stream = nullptr;
    std::optional<WholeFileFailure> m_failure;
    bool m_done = false;
    // The mode of the target dropTarget removed, for the new content to keep.
    std::optional<unsigned> m_droppedMode;
    // What the new content took of the mount's limited room, given back when it is discarded.
    std::size_t m_roomTaken = 0;
};

}  // namespace platform::files
