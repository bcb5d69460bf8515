#pragma once

#include "FileSystem.h"

#include <cstddef>
#include <optional>

namespace lendvault {

// A read-only view of the first bytes of an opened file that the file's
// changes by others never reach: the view holds a read lease on the file,
// and before the system lets anyone else open the file for writing or cut
// it, the view takes a private copy of its bytes in the same place and gives
// the lease up. So a view shows the file as it was when it was taken, like a
// copy read whole, while pages never looked at cost no memory. The room for
// that copy is set aside with the view, so that a break never finds none.
//
// A view never faults. Where the system gave up waiting for the copy (the
// program was stopped past the system's lease-break time, or its lease
// signal could not be handled) and the writer went ahead, the copy takes
// what the file holds by then, up to its end, and the view is no longer
// intact: its bytes need not be those it was taken with.
//
// Where the system gives no lease (another program has the file open for
// writing, a file of someone else's, a platform without leases), on file
// systems where a writer may go around the lease (overlays, FUSE, network
// file systems), and while the lease signal is blocked, no view is made and
// the file is to be read instead.
class FileView {
public:
    FileView() noexcept = default;
    FileView(FileView&& other) noexcept;
    FileView& operator=(FileView&& other) noexcept;
    FileView(const FileView&) = delete;
    FileView& operator=(const FileView&) = delete;
    ~FileView();

    // Views `size` (> 0) bytes from the start of the file open for reading
    // at `handle`. The view keeps a handle of its own.
    static bool map(int handle, std::size_t size, FileView& view) noexcept;

    // Lets the lease signal through in the calling thread, whatever mask the
    // program was started with; called first thing, so that every thread
    // started later lets it through too.
    static void unblockLeaseSignal() noexcept;

    const void* data() const noexcept { return m_data; }
    std::size_t size() const noexcept { return m_size; }
    // Whether the view's bytes are still those the file held when it was
    // taken (see above).
    bool intact() const noexcept;
    // Every byte is about to be read, in order (written to another file):
    // the view's pages are mapped in at once rather than one fault at a time,
    // which costs a write from a view more than the write itself.
    void willReadAll() const noexcept;

    // The program's own write to the file the view shows would break the
    // view's lease like anyone's and have it copy the whole file. Where the
    // view holds the lease on `file` (its device and inode), the lease is let
    // go for the write instead, and true returned; resumeLease() must follow.
    // Meanwhile another program is not held up by the lease; a cut it makes
    // then is answered as a late break is (see above).
    bool pauseLease(const FileIdentity& file) noexcept;
    // Takes the lease again after the write. `left` is the file as the write
    // left it: none where it did not change the file, one that does not
    // exist where that is not known. Where the lease is refused, or the file
    // is not what the write left, the view keeps a private copy as at a
    // break, and the copy is not intact where the file is not that.
    void resumeLease(const std::optional<FileIdentity>& left) noexcept;

private:
    void release() noexcept;

    const void* m_data = nullptr;
    std::size_t m_size = 0;
    int m_slot = -1;
};

} // namespace lendvault
