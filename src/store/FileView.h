#pragma once

#include <cstddef>

namespace lendvault {

// A read-only view of the first bytes of an opened file that the file's
// changes by others never reach: the view holds a read lease on the file,
// and before the system lets anyone else open the file for writing or cut
// it, the view takes a private copy of its bytes in the same place and gives
// the lease up. So a view shows the file as it was when it was taken, like a
// copy read whole, while pages never looked at cost no memory.
//
// Where the system gives no lease (another program has the file open for
// writing, a file system or platform without leases, a file of someone
// else's), no view is made and the file is to be read instead.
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

    const void* data() const noexcept { return m_data; }
    std::size_t size() const noexcept { return m_size; }

private:
    void release() noexcept;

    const void* m_data = nullptr;
    std::size_t m_size = 0;
    int m_slot = -1;
};

} // namespace lendvault
