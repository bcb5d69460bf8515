/*
 * Counts overdue records by streaming each category file through one fixed buffer and asking
 * loanStatus about each whole record, looking at the stop flag before each batch.
 */
#include "OverdueScan.h"

#include <fstream>
#include <vector>

namespace lendvault {

std::optional<std::size_t> countOverdueOnDisk(const std::array<std::filesystem::path, CategoryCount>& files,
                                              DayNumber today, int loanDays, const std::atomic<bool>& stop)
{
    // A small window on the file: the count must not cost the memory of
    // what it counts.
    constexpr std::size_t Batch = 256;
    std::vector<tagPerson> batch(Batch);
    std::size_t count = 0;
    for (const CategoryInfo& info : Categories) {
        std::ifstream in(files[categoryIndex(info.category)], std::ios::binary);
        while (in) {
            if (stop.load(std::memory_order_relaxed))
                return std::nullopt;
            in.read(reinterpret_cast<char*>(batch.data()), static_cast<std::streamsize>(Batch * RecordSize));
            // The last, short read fails the stream and ends the loop, yet gcount still gives its
            // bytes: 400 bytes make two records and 40 are left out.
            const auto whole = static_cast<std::size_t>(in.gcount()) / RecordSize;
            for (std::size_t i = 0; i < whole; ++i)
                count += loanStatus(info.category, batch[i], today, loanDays).overdue ? 1 : 0;
        }
    }
    return count;
}

} // namespace lendvault
