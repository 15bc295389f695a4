#include "text/line_starts.h"

#include <algorithm>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace pagewright {

namespace {

// Calls `found(base + i)` for every line feed units[i] of the `n` units,
// eight at a time where the vector unit allows: a page of 100 MB is read
// twice when a Replace All puts in its new text.
template <typename Found>
void each_line_feed(const char16_t *units, qsizetype n, qsizetype base, Found &found)
{
    qsizetype i = 0;
#ifdef __SSE2__
    const __m128i feed = _mm_set1_epi16(short(u'\n'));
    for (; i + 8 <= n; i += 8) {
        const __m128i eight = _mm_loadu_si128(reinterpret_cast<const __m128i *>(units + i));
        // Two bits a unit.
        for (unsigned mask = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi16(eight, feed))); mask != 0;
             mask &= mask - 1) {
            found(base + i + qsizetype(__builtin_ctz(mask)) / 2);
            mask &= mask - 1;
        }
    }
#endif
    for (; i < n; ++i) {
        if (units[i] == u'\n')
            found(base + i);
    }
}

// Calls `found(i)` for every line feed in `text`, i counted from its start.
template <typename Found> void for_each_line_feed(TextView text, Found &&found)
{
    each_line_feed(text.head, text.head_size, 0, found);
    each_line_feed(text.tail, text.size - text.head_size, text.head_size, found);
}

// Spare entries to leave in the line index after it holds `lines`.
qsizetype spare_lines(qsizetype lines) { return std::max<qsizetype>(64, lines / 16); }

} // namespace

qsizetype line_feeds_in(TextView text)
{
    qsizetype count = 0;
    for_each_line_feed(text, [&count](qsizetype) { ++count; });
    return count;
}

void LineStarts::assign(TextView text)
{
    const qsizetype count = line_feeds_in(text) + 1;
    std::vector<qsizetype> starts(std::size_t(count + spare_lines(count)), 0);
    std::size_t line = 1;
    for_each_line_feed(text, [&starts, &line](qsizetype i) { starts[line++] = i + 1; });
    body_.assign(std::move(starts), count);
    step_ = count - 1;
    delta_ = 0;
}

qsizetype LineStarts::line_of(qsizetype offset) const
{
    qsizetype low = 0;
    qsizetype high = count() - 1;
    while (low < high) {
        const qsizetype middle = low + (high - low + 1) / 2;
        if (start(middle) <= offset)
            low = middle;
        else
            high = middle - 1;
    }
    return low;
}

void LineStarts::move_step(qsizetype to)
{
    if (to == step_)
        return;
    if (delta_ == 0) {
        step_ = to;
    } else if (to > step_) {
        body_.add(step_ + 1, to + 1, delta_);
        step_ = to;
    } else if (step_ - to <= count() - 1 - step_) {
        // Back over the lines in between: they wait for the delta again.
        body_.add(to + 1, step_ + 1, -delta_);
        step_ = to;
    } else {
        // Fewer lines ahead than behind: settle them all and start afresh.
        body_.add(step_ + 1, count(), delta_);
        delta_ = 0;
        step_ = to;
    }
}

void LineStarts::remove_after(qsizetype line, qsizetype removed)
{
    if (removed == 0)
        return;
    move_step(line);
    body_.remove(line + 1, removed);
}

void LineStarts::shift_after(qsizetype line, qsizetype delta)
{
    if (delta == 0)
        return;
    move_step(line);
    delta_ += delta;
}

void LineStarts::insert_after(qsizetype line, qsizetype at, QStringView inserted)
{
    const qsizetype added = line_feeds_in(inserted);
    if (added == 0)
        return;
    move_step(line);
    // The new lines come after the step: they are stored without its delta.
    qsizetype *slot = body_.open(line + 1, added, spare_lines(count() + added));
    for_each_line_feed(inserted, [&](qsizetype i) { *slot++ = at + i + 1 - delta_; });
}

} // namespace pagewright
