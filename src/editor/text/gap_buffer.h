#pragma once

// A sequence held in one block with a gap in it: the elements before the
// gap, spare room, then the elements after it. Edits next to one another, as
// typing makes them, move only what lies between them. It holds the text's
// units (in a QString, taken over and handed back without a copy) and the
// lines' starts (in a std::vector).

#include <QtGlobal>

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <utility>

namespace pagewright {

template <typename T, typename Container> class GapBuffer
{
    static_assert(std::is_trivially_copyable_v<T>);

public:
    // Takes over `block`, whose first `size` elements are the sequence and
    // the rest spare room.
    void assign(Container block, qsizetype size)
    {
        block_ = std::move(block);
        size_ = size;
        gap_ = size;
        gap_size_ = qsizetype(block_.size()) - size;
    }
    // Empties the buffer and hands over its block, the gap closed.
    Container release()
    {
        move_gap(size_);
        // A block shared with whoever handed it over stays shared when its
        // size is right: a resize would copy it.
        if (qsizetype(block_.size()) != size_)
            block_.resize(size_);
        Container block = std::move(block_);
        block_ = Container();
        size_ = gap_ = gap_size_ = 0;
        return block;
    }

    qsizetype size() const { return size_; }
    // Elements allocated, the gap included.
    qsizetype capacity() const { return qsizetype(block_.capacity()); }
    const T *head() const { return data(); }
    qsizetype head_size() const { return gap_; }
    // Holds the elements [head_size(), size()).
    const T *tail() const { return data() + gap_ + gap_size_; }
    T &operator[](qsizetype i) { return data()[i < gap_ ? i : i + gap_size_]; }
    const T &operator[](qsizetype i) const { return data()[i < gap_ ? i : i + gap_size_]; }

    // Removes `count` elements at `at`.
    void remove(qsizetype at, qsizetype count)
    {
        move_gap(at);
        gap_size_ += count;
        size_ -= count;
    }
    // Makes `count` new elements at `at`, for the caller to fill; when the
    // gap is too small, it grows to `count` and `spare` more.
    T *open(qsizetype at, qsizetype count, qsizetype spare)
    {
        move_gap(at);
        if (count > gap_size_) {
            const qsizetype room = count + spare;
            const qsizetype after = size_ - gap_;
            // Grown in place where the allocator can (realloc moves a big
            // mapped block by remapping its pages).
            block_.reserve(size_ + room);
            block_.resize(size_ + room);
            std::memmove(data() + gap_ + room, data() + gap_ + gap_size_, sizeof(T) * after);
            gap_size_ = room;
        }
        T *slot = data() + gap_;
        gap_ += count;
        gap_size_ -= count;
        size_ += count;
        return slot;
    }
    void insert(qsizetype at, const T *items, qsizetype count, qsizetype spare)
    {
        if (count > 0)
            std::memcpy(open(at, count, spare), items, sizeof(T) * count);
    }

    // Adds `delta` to the elements [first, last).
    void add(qsizetype first, qsizetype last, T delta)
    {
        T *d = data();
        for (qsizetype i = first, end = std::min(last, gap_); i < end; ++i)
            d[i] += delta;
        for (qsizetype i = std::max(first, gap_); i < last; ++i)
            d[i + gap_size_] += delta;
    }

    void move_gap(qsizetype to)
    {
        if (to == gap_)
            return;
        T *d = data();
        if (to < gap_)
            std::memmove(d + to + gap_size_, d + to, sizeof(T) * (gap_ - to));
        else
            std::memmove(d + gap_, d + gap_ + gap_size_, sizeof(T) * (to - gap_));
        gap_ = to;
    }

private:
    T *data() { return reinterpret_cast<T *>(block_.data()); }
    const T *data() const { return reinterpret_cast<const T *>(block_.data()); }

    Container block_;
    qsizetype size_ = 0;
    qsizetype gap_ = 0;
    qsizetype gap_size_ = 0;
};

} // namespace pagewright
