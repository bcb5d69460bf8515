#pragma once

#include "FileView.h"
#include "Person.h"

#include <algorithm>
#include <compare>
#include <cstddef>
#include <iterator>
#include <initializer_list>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace lendvault {

// The in-memory records of one category, in file order then additions.
//
// Loaded records may be a view of the category's file (see FileView): they
// are read from there as they are looked at, and they stay there when the
// category changes. What a change brings (an addition, an edited record) is
// kept in memory of the sequence's own, and the sequence is the runs of
// records that make it up, in order: so the first change of a large viewed
// category costs what it changes, not a copy of the file. A sequence that
// never viewed a file is one ordinary array; deleting is one move of the
// later records. A view that lost the file (see FileView::intact()) leaves
// its records marked: they need not be the bytes that were loaded.
class RecordSequence {
public:
    using value_type = tagPerson;
    using size_type = std::size_t;

    // Records one after another in memory.
    struct Piece {
        const tagPerson* records;
        std::size_t count;
    };

    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = tagPerson;
        using difference_type = std::ptrdiff_t;
        using pointer = const tagPerson*;
        using reference = const tagPerson&;

        const_iterator() noexcept = default;
        reference operator*() const noexcept { return (*m_records)[m_row]; }
        pointer operator->() const noexcept { return &**this; }
        reference operator[](difference_type n) const noexcept { return *(*this + n); }
        const_iterator& operator++() noexcept { return *this += 1; }
        const_iterator operator++(int) noexcept { const_iterator was = *this; ++*this; return was; }
        const_iterator& operator--() noexcept { return *this -= 1; }
        const_iterator operator--(int) noexcept { const_iterator was = *this; --*this; return was; }
        const_iterator& operator+=(difference_type n) noexcept
        {
            m_row = static_cast<std::size_t>(static_cast<difference_type>(m_row) + n);
            return *this;
        }
        const_iterator& operator-=(difference_type n) noexcept { return *this += -n; }
        friend const_iterator operator+(const_iterator i, difference_type n) noexcept { return i += n; }
        friend const_iterator operator+(difference_type n, const_iterator i) noexcept { return i += n; }
        friend const_iterator operator-(const_iterator i, difference_type n) noexcept { return i -= n; }
        friend difference_type operator-(const const_iterator& a, const const_iterator& b) noexcept
        {
            return static_cast<difference_type>(a.m_row) - static_cast<difference_type>(b.m_row);
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b) noexcept
        {
            return a.m_row == b.m_row;
        }
        friend auto operator<=>(const const_iterator& a, const const_iterator& b) noexcept
        {
            return a.m_row <=> b.m_row;
        }

    private:
        friend class RecordSequence;
        const_iterator(const RecordSequence* records, std::size_t row) noexcept : m_records(records), m_row(row) {}
        const RecordSequence* m_records = nullptr;
        std::size_t m_row = 0;
    };
    using iterator = const_iterator;

    RecordSequence() noexcept = default;
    RecordSequence(std::initializer_list<tagPerson> records) : m_owned(records) {}
    RecordSequence(std::size_t count, const tagPerson& record) : m_owned(count, record) {}
    // The records of a view of a category file, which holds whole records.
    explicit RecordSequence(FileView view) : m_view(std::move(view))
    {
        m_size = m_view.size() / RecordSize;
        if (m_size > 0)
            m_runs.push_back({false, 0, m_size, 0});
    }

    // A copy is one array of its own.
    RecordSequence(const RecordSequence& other)
        : m_owned(other.begin(), other.end()), m_lost(other.lostFile()), m_lossTold(other.m_lossTold)
    {
    }
    RecordSequence& operator=(const RecordSequence& other)
    {
        if (this != &other)
            *this = RecordSequence(other);
        return *this;
    }
    RecordSequence(RecordSequence&&) noexcept = default;
    RecordSequence& operator=(RecordSequence&&) noexcept = default;

    // The records where they are one run in memory (an array, or a view no
    // change has touched); null where they are several: see pieces().
    const tagPerson* data() const noexcept
    {
        if (!pieced())
            return m_owned.data();
        return m_runs.size() == 1 ? start(m_runs.front()) : nullptr;
    }
    // The runs that hold the records from `row` on, in order.
    std::vector<Piece> pieces(std::size_t row = 0) const
    {
        std::vector<Piece> found;
        if (row >= size())
            return found;
        if (!pieced()) {
            found.push_back({m_owned.data() + row, m_owned.size() - row});
            return found;
        }
        for (auto run = runAt(row); run != m_runs.end(); ++run) {
            const std::size_t skip = row > run->first ? row - run->first : 0;
            found.push_back({start(*run) + skip, run->count - skip});
        }
        return found;
    }
    std::size_t size() const noexcept { return pieced() ? m_size : m_owned.size(); }
    bool empty() const noexcept { return size() == 0; }
    // Records it holds before it needs more memory.
    std::size_t capacity() const noexcept
    {
        return pieced() ? m_size + (m_owned.capacity() - m_owned.size()) : m_owned.capacity();
    }
    const tagPerson& operator[](std::size_t i) const noexcept
    {
        if (!pieced())
            return m_owned[i];
        const Run& run = *runAt(i);
        return start(run)[i - run.first];
    }
    const_iterator begin() const noexcept { return {this, 0}; }
    const_iterator end() const noexcept { return {this, size()}; }

    // Whether the records are still exactly those of a view of the file.
    bool viewsFile() const noexcept
    {
        return pieced() && m_runs.size() == 1 && !m_runs.front().owned &&
               m_runs.front().count == m_view.size() / RecordSize;
    }
    // Whether the view they came from lost the file before it kept them.
    bool lostFile() const noexcept { return pieced() ? !m_view.intact() : m_lost; }
    // The same, told once: true the first time it is asked after the loss.
    bool takeLostFile() noexcept
    {
        const bool lost = !m_lossTold && lostFile();
        m_lossTold = m_lossTold || lost;
        return lost;
    }

    // Every record is about to be read (see FileView::willReadAll()).
    void willReadAll() const noexcept { m_view.willReadAll(); }
    // Around the program's own write to `file`: see FileView::pauseLease().
    bool pauseView(const FileIdentity& file) noexcept { return m_view.pauseLease(file); }
    void resumeView(const std::optional<FileIdentity>& left) noexcept { m_view.resumeLease(left); }

    // Room for `count` records in all.
    void reserve(std::size_t count)
    {
        m_owned.reserve(pieced() ? m_owned.size() + (count > m_size ? count - m_size : 0) : count);
    }
    // Room for at least one more record, grown in proportion to the records
    // in memory of the sequence's own (a view's records take none).
    void reserveMore()
    {
        if (size() < capacity())
            return;
        const std::size_t own = pieced() ? m_owned.size() : size();
        m_owned.reserve(m_owned.size() + (own < 8 ? 8 : own));
    }
    void push_back(const tagPerson& record) { insert(end(), &record, &record + 1); }
    // Puts `record` in place of the one at `row`.
    void assign(std::size_t row, const tagPerson& record)
    {
        if (!pieced()) {
            m_owned[row] = record;
            return;
        }
        const auto run = runAt(row);
        if (run->owned) {
            m_owned[run->at + (row - run->first)] = record;
            return;
        }
        m_owned.push_back(record);
        cut(row);
        cut(row + 1);
        *runAt(row) = {true, m_owned.size() - 1, 1, row};
    }
    template <typename Iterator>
    void insert(const_iterator at, Iterator first, Iterator last)
    {
        if (first == last)
            return;
        const std::size_t row = at.m_row;
        if (!pieced()) {
            m_owned.insert(m_owned.begin() + static_cast<std::ptrdiff_t>(row), first, last);
            return;
        }
        const std::size_t from = m_owned.size();
        m_owned.insert(m_owned.end(), first, last);
        const std::size_t count = m_owned.size() - from;
        // Additions one after another at the end stay one run.
        if (row == m_size && !m_runs.empty() && m_runs.back().owned &&
            m_runs.back().at + m_runs.back().count == from) {
            m_runs.back().count += count;
        } else {
            cut(row);
            const auto placed = m_runs.insert(runAt(row), Run{true, from, count, row});
            for (auto later = placed + 1; later != m_runs.end(); ++later)
                later->first += count;
        }
        m_size += count;
    }
    void erase(const_iterator at)
    {
        const std::size_t row = at.m_row;
        if (!pieced()) {
            m_owned.erase(m_owned.begin() + static_cast<std::ptrdiff_t>(row));
            return;
        }
        cut(row);
        cut(row + 1);
        auto later = m_runs.erase(runAt(row));
        for (; later != m_runs.end(); ++later)
            --later->first;
        --m_size;
    }

    // Room for `count` records whose bytes the caller fills in at once;
    // nothing is zeroed first, so no page is touched twice.
    tagPerson* overwrite(std::size_t count)
    {
        m_view = FileView();
        m_runs.clear();
        m_size = 0;
        m_lost = false;
        m_lossTold = false;
        Owned fresh;
        fresh.resize(count);
        m_owned = std::move(fresh);
        return m_owned.data();
    }

private:
    // Leaves every constructor-less element as the bytes that are put there.
    template <typename T>
    struct Unfilled : std::allocator<T> {
        using value_type = T;
        Unfilled() noexcept = default;
        template <typename U>
        Unfilled(const Unfilled<U>&) noexcept
        {
        }
        template <typename U>
        struct rebind {
            using other = Unfilled<U>;
        };
        template <typename U>
        void construct(U*) noexcept
        {
        }
        template <typename U, typename... Args>
        void construct(U* p, Args&&... args)
        {
            ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
        }
    };
    using Owned = std::vector<tagPerson, Unfilled<tagPerson>>;

    // Records `first` to `first + count` of the sequence lie at `at` in the
    // view or, when `owned`, in the sequence's own memory.
    struct Run {
        bool owned;
        std::size_t at;
        std::size_t count;
        std::size_t first;
    };

    // Whether the records are runs over a view and memory of their own,
    // rather than one array.
    bool pieced() const noexcept { return m_view.data() != nullptr; }
    const tagPerson* start(const Run& run) const noexcept
    {
        return (run.owned ? m_owned.data() : static_cast<const tagPerson*>(m_view.data())) + run.at;
    }
    // The run that holds `row`, or the end where `row` is the size.
    std::vector<Run>::const_iterator runAt(std::size_t row) const noexcept
    {
        const auto after = std::upper_bound(m_runs.begin(), m_runs.end(), row,
                                            [](std::size_t r, const Run& run) { return r < run.first; });
        return after == m_runs.begin() || row >= m_size ? m_runs.end() : after - 1;
    }
    std::vector<Run>::iterator runAt(std::size_t row) noexcept
    {
        return m_runs.begin() + (std::as_const(*this).runAt(row) - m_runs.cbegin());
    }
    // Makes `row` the first record of a run, where it is inside one.
    void cut(std::size_t row)
    {
        const auto run = runAt(row);
        if (run == m_runs.end() || run->first == row)
            return;
        const std::size_t head = row - run->first;
        const Run tail{run->owned, run->at + head, run->count - head, row};
        run->count = head;
        m_runs.insert(run + 1, tail);
    }

    Owned m_owned;
    FileView m_view;
    std::vector<Run> m_runs;  // in order, when pieced()
    std::size_t m_size = 0;   // the records the runs hold
    bool m_lost = false;
    bool m_lossTold = false;
};

} // namespace lendvault
