#pragma once

#include <cstddef>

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

private:
    void release() noexcept;

    const void* m_data = nullptr;
    std::size_t m_size = 0;
    int m_slot = -1;
};

} // namespace lendvault
