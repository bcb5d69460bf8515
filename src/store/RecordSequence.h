#pragma once

#include "FileView.h"
#include "Person.h"

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

namespace lendvault {

// The in-memory records of one category, in file order then additions.
//
// Loaded records may be a view of the category's file (see FileView): they
// are read from there as they are looked at. The first change copies them
// into memory of the sequence's own, so a category that changes is an
// ordinary array again; deleting is one move of the later records. A view
// that lost the file (see FileView::intact()) leaves its records marked: they
// need not be the bytes that were loaded.
class RecordSequence {
public:
    using value_type = tagPerson;
    using size_type = std::size_t;
    using const_iterator = const tagPerson*;
    using iterator = const_iterator;

    RecordSequence() noexcept = default;
    RecordSequence(std::initializer_list<tagPerson> records) : m_owned(records) {}
    RecordSequence(std::size_t count, const tagPerson& record) : m_owned(count, record) {}
    // The records of a view of a category file, which holds whole records.
    explicit RecordSequence(FileView view) noexcept : m_view(std::move(view)) {}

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

    const tagPerson* data() const noexcept
    {
        return viewsFile() ? static_cast<const tagPerson*>(m_view.data()) : m_owned.data();
    }
    std::size_t size() const noexcept { return viewsFile() ? m_view.size() / RecordSize : m_owned.size(); }
    bool empty() const noexcept { return size() == 0; }
    std::size_t capacity() const noexcept { return viewsFile() ? size() : m_owned.capacity(); }
    const tagPerson& operator[](std::size_t i) const noexcept { return data()[i]; }
    const_iterator begin() const noexcept { return data(); }
    const_iterator end() const noexcept { return data() + size(); }

    // Whether the records are still those of a view of the file.
    bool viewsFile() const noexcept { return m_view.data() != nullptr; }
    // Whether the view they came from lost the file before it kept them.
    bool lostFile() const noexcept { return viewsFile() ? !m_view.intact() : m_lost; }
    // The same, told once: true the first time it is asked after the loss.
    bool takeLostFile() noexcept
    {
        const bool lost = !m_lossTold && lostFile();
        m_lossTold = m_lossTold || lost;
        return lost;
    }

    void reserve(std::size_t count)
    {
        own(count);
        m_owned.reserve(count);
    }
    void push_back(const tagPerson& record)
    {
        own(size() + 1);
        m_owned.push_back(record);
    }
    // Puts `record` in place of the one at `row`.
    void assign(std::size_t row, const tagPerson& record)
    {
        own(size());
        m_owned[row] = record;
    }
    template <typename Iterator>
    void insert(const_iterator at, Iterator first, Iterator last)
    {
        if (first == last)
            return;
        const auto offset = at - begin();
        own(size());
        m_owned.insert(m_owned.begin() + offset, first, last);
    }
    void erase(const_iterator at)
    {
        const auto offset = at - begin();
        own(size());
        m_owned.erase(m_owned.begin() + offset);
    }

    // Room for `count` records whose bytes the caller fills in at once;
    // nothing is zeroed first, so no page is touched twice.
    tagPerson* overwrite(std::size_t count)
    {
        m_view = FileView();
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

    // The view's records into memory of the sequence's own, with room for
    // `room` of them.
    void own(std::size_t room)
    {
        if (!viewsFile())
            return;
        Owned owned;
        owned.reserve(room < size() ? size() : room);
        owned.insert(owned.end(), begin(), end());
        m_owned = std::move(owned);
        m_lost = lostFile();
        m_view = FileView();
    }

    Owned m_owned;
    FileView m_view;
    bool m_lost = false;
    bool m_lossTold = false;
};

} // namespace lendvault
