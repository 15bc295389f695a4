#include "syntax/highlight_scan.h"

#include <QChar>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>

namespace pagewright {

namespace {

constexpr std::array<bool, 128> ascii_word_table()
{
    std::array<bool, 128> table {};
    for (char c = '0'; c <= '9'; ++c)
        table[c] = true;
    for (char c = 'A'; c <= 'Z'; ++c)
        table[c] = true;
    for (char c = 'a'; c <= 'z'; ++c)
        table[c] = true;
    table['_'] = true;
    return table;
}
constexpr std::array<bool, 128> ascii_word = ascii_word_table();

// Steps back from `end` over the word characters of `t`, never below `floor`,
// and returns where that run of word characters begins.
qsizetype word_run_start_slowly(const TextView &t, qsizetype floor, qsizetype end)
{
    qsizetype k = end;
    while (k > floor) {
        const char16_t c = t.at(k - 1);
        if (c < 128) {
            if (!ascii_word[c])
                break;
            --k;
        } else if (QChar::isLowSurrogate(c) && k - 1 > floor
            && QChar::isHighSurrogate(t.at(k - 2))) {
            if (!is_word_character(QChar::surrogateToUcs4(t.at(k - 2), c)))
                break;
            k -= 2;
        } else {
            // An unpaired surrogate is a character of its own category,
            // which is neither letter nor number.
            if (!is_word_character(c))
                break;
            --k;
        }
    }
    return k;
}

// As word_run_start_slowly(), for the usual run of a few ASCII letters: the
// eight units before `end` are looked at together, and the last one that is
// not an ASCII word character ends the run, if it is ASCII at all.
Q_ALWAYS_INLINE qsizetype word_run_start(const TextView &t, qsizetype floor, qsizetype end)
{
#ifdef __SSE2__
    const qsizetype first = end - 8;
    const char16_t *d = nullptr;
    if (first >= 0 && end <= t.head_size)
        d = t.head + first;
    else if (first >= t.head_size)
        d = t.tail + (first - t.head_size);
    if (d) {
        // Signed compares: units from 0x8000 on are below every bound.
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(d));
        const __m128i digit = _mm_and_si128(_mm_cmpgt_epi16(v, _mm_set1_epi16('0' - 1)),
            _mm_cmplt_epi16(v, _mm_set1_epi16('9' + 1)));
        const __m128i folded = _mm_or_si128(v, _mm_set1_epi16(0x20));
        const __m128i letter = _mm_and_si128(_mm_cmpgt_epi16(folded, _mm_set1_epi16('a' - 1)),
            _mm_cmplt_epi16(folded, _mm_set1_epi16('z' + 1)));
        const __m128i word
            = _mm_or_si128(_mm_or_si128(digit, letter), _mm_cmpeq_epi16(v, _mm_set1_epi16('_')));
        auto other = ~static_cast<unsigned>(_mm_movemask_epi8(word)) & 0xffffu;
        // The units below `floor` end the run whatever they are.
        if (first < floor)
            other |= (1u << (2 * std::min<qsizetype>(floor - first, 8))) - 1;
        if (other) {
            const int last = (31 - __builtin_clz(other)) / 2;
            if (first + last < floor || d[last] < 128)
                return first + last + 1;
        }
    }
#endif
    return word_run_start_slowly(t, floor, end);
}

// The first `c`, an ASCII character other than NUL, in the characters
// [from, end) of a stretch whose first character `d` stands at offset
// `base`, or -1. The characters sought are mostly close by, so this runs
// inline rather than through a library call.
qsizetype find_in(const char16_t *d, qsizetype base, qsizetype from, qsizetype end, char16_t c)
{
    qsizetype k = from;
#ifdef __SSE2__
    const __m128i wanted = _mm_set1_epi8(static_cast<char>(c));
    // Sixteen units a step, packed into bytes as classify() packs them.
    for (; k + 16 <= end; k += 16) {
        const auto *p = reinterpret_cast<const __m128i *>(d + (k - base));
        const __m128i bytes = _mm_packus_epi16(_mm_loadu_si128(p), _mm_loadu_si128(p + 1));
        const auto hits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, wanted)));
        if (hits)
            return k + __builtin_ctz(hits);
    }
#endif
    for (; k < end; ++k) {
        if (d[k - base] == c)
            return k;
    }
    return -1;
}

// The first `c` at or after `from`, or -1.
qsizetype find_char(const TextView &t, qsizetype from, char16_t c)
{
    if (from < t.head_size) {
        const qsizetype i = find_in(t.head, 0, from, t.head_size, c);
        if (i >= 0)
            return i;
        from = t.head_size;
    }
    return from < t.size ? find_in(t.tail, t.head_size, from, t.size, c) : -1;
}

// Where a block of 64 units holds each of the characters a search looks for,
// one bit a unit, bit i for the unit at offset i of the block.
template <size_t N> using BlockMasks = std::array<quint64, N>;

// The offset in its block of the lowest bit of `m`, which is not 0.
inline int lowest_bit(quint64 m)
{
#if defined(__GNUC__)
    return __builtin_ctzll(m);
#else
    int i = 0;
    for (; !(m & 1); m >>= 1)
        ++i;
    return i;
#endif
}

// One or two characters that a search looks for alike.
struct Sought
{
    char16_t c;
    char16_t other;

    Sought(char16_t only) // NOLINT(google-explicit-constructor)
        : c(only)
        , other(only)
    {
    }
    Sought(char16_t one, char16_t two)
        : c(one)
        , other(two)
    {
    }
};

// The masks of the 64 units from `d` on for each of `sought`, which are all
// ASCII characters other than NUL.
template <size_t N>
Q_ALWAYS_INLINE BlockMasks<N> classify(const char16_t *d, const std::array<Sought, N> &sought)
{
    BlockMasks<N> masks {};
#ifdef __SSE2__
    for (int group = 0; group < 4; ++group) {
        const auto *p = reinterpret_cast<const __m128i *>(d + 16 * group);
        // Sixteen units packed into bytes: every unit above 255 becomes 255
        // and every one from 0x8000 on becomes 0, neither of them sought.
        const __m128i bytes = _mm_packus_epi16(_mm_loadu_si128(p), _mm_loadu_si128(p + 1));
        for (size_t i = 0; i < N; ++i) {
            __m128i in = _mm_cmpeq_epi8(bytes, _mm_set1_epi8(static_cast<char>(sought[i].c)));
            if (sought[i].other != sought[i].c)
                in = _mm_or_si128(
                    in, _mm_cmpeq_epi8(bytes, _mm_set1_epi8(static_cast<char>(sought[i].other))));
            masks[i] |= quint64(static_cast<unsigned>(_mm_movemask_epi8(in))) << (16 * group);
        }
    }
#else
    for (int k = 0; k < 64; ++k)
        for (size_t i = 0; i < N; ++i)
            masks[i] |= quint64(d[k] == sought[i].c || d[k] == sought[i].other) << k;
#endif
    return masks;
}

// A text seen 64 units at a time, block b holding the offsets
// [64 b, 64 b + 64): a search classifies a block at the cost of a few
// instructions and walks the bits of what it looks for, so that it skips
// the units that can neither start nor end a token in bulk.
class Blocks
{
public:
    explicit Blocks(const TextView &t)
        : t_(t)
    {
    }

    // The 64 units of block `b`, in place where they lie on one side of the
    // gap, or else copied, with NUL past the end of the text: bits past the
    // end are then 0.
    const char16_t *units(qsizetype b)
    {
        const qsizetype first = b << 6;
        if (first + 64 <= t_.head_size)
            return t_.head + first;
        if (first >= t_.head_size && first + 64 <= t_.size)
            return t_.tail + (first - t_.head_size);
        const qsizetype n = std::min<qsizetype>(64, t_.size - first);
        for (qsizetype i = 0; i < n; ++i)
            copy_[i] = t_.at(first + i);
        std::fill(copy_.begin() + n, copy_.end(), u'\0');
        return copy_.data();
    }

private:
    const TextView &t_;
    std::array<char16_t, 64> copy_ {};
};

// Fills a list in order, its storage grown a stretch at a time, so that a
// range costs a store rather than a call; a null list takes nothing.
class Appender
{
public:
    explicit Appender(std::vector<TextRange> *out)
        : out_(out)
        , used_(out ? out->size() : 0)
    {
    }
    ~Appender()
    {
        if (out_)
            out_->resize(used_);
    }
    Appender(const Appender &) = delete;
    Appender &operator=(const Appender &) = delete;

    void add(qsizetype start, qsizetype end)
    {
        if (!out_)
            return;
        if (used_ == out_->size())
            out_->resize(used_ + 256);
        (*out_)[used_++] = TextRange(start, end);
    }

private:
    std::vector<TextRange> *out_;
    size_t used_;
};

// How a search ended: at `position`, where the search of the last scan
// resumed alike (`resynced`); or else where it gave up, at an opening that
// nothing closes, or at the end of the text.
struct SearchEnd
{
    qsizetype position;
    bool resynced;
};

// Each search runs from a point `p` where it is looking for an opening, and
// asks `resync` at every such point whether it may stop there.

// Comments: from "<!--" to the first "-->" that starts after those four
// characters. "!" is rare in a page, so the search runs on it.
template <typename Resync>
SearchEnd search_comments(
    const TextView &t, qsizetype p, std::vector<TextRange> &out, Resync &&resync)
{
    const qsizetype n = t.size;
    for (;;) {
        if (resync(p))
            return { p, true };
        qsizetype bang = p + 1;
        for (;;) {
            bang = find_char(t, bang, u'!');
            if (bang < 0 || bang + 2 >= n)
                return { n, false };
            if (t.at(bang - 1) == u'<' && t.at(bang + 1) == u'-' && t.at(bang + 2) == u'-')
                break;
            ++bang;
        }
        const qsizetype open = bang - 1;
        qsizetype dash = open + 4;
        for (;;) {
            dash = find_char(t, dash, u'-');
            // With no closing after this opening, no later opening has one.
            if (dash < 0 || dash + 2 >= n)
                return { open, false };
            if (t.at(dash + 1) == u'-' && t.at(dash + 2) == u'>')
                break;
            ++dash;
        }
        out.emplace_back(open, dash + 3);
        p = dash + 3;
    }
}

// Tags "<[^>!]+>" and their attribute names. A "<" whose first ">" or "!"
// after it is a "!" fails, and so does every "<" before that "!": they all
// meet the same stop. So the search never looks at a character twice.
template <typename Resync>
SearchEnd search_tags(const TextView &t, qsizetype p, std::vector<TextRange> *tries,
    std::vector<TextRange> &tags, std::vector<TextRange> &attrs, Resync &&resync)
{
    const qsizetype n = t.size;
    // Between tags only a "<" matters, and inside one only a ">", a "!" or
    // an "=": the search walks the bits of their masks, a block at a time.
    const std::array<Sought, 3> sought { Sought(u'<'), Sought(u'>', u'!'), Sought(u'=') };
    Blocks blocks(t);
    qsizetype b = -1;
    BlockMasks<3> masks {}; // of block `b`
    const auto to_block = [&](qsizetype next) {
        b = next;
        masks = classify(blocks.units(next), sought);
    };
    std::vector<qsizetype> equals; // in the blocks before the one of the stop
    Appender added_tries(tries);
    Appender added_tags(&tags);
    Appender added_attrs(&attrs);
    // A name is the maximal word run right before an "=": a run that starts
    // at a word boundary and ends at the "=".
    const auto add_name = [&](qsizetype open, qsizetype eq) {
        const qsizetype start = word_run_start(t, open, eq);
        if (start < eq)
            added_attrs.add(start, eq);
    };
    for (;;) {
        if (resync(p))
            return { p, true };
        if (p >= n)
            return { n, false };
        if (p >> 6 != b)
            to_block(p >> 6);
        quint64 m = masks[0] & (~quint64(0) << (p & 63));
        while (!m) {
            if ((b + 1) << 6 >= n)
                return { n, false };
            to_block(b + 1);
            m = masks[0];
        }
        const qsizetype open = (b << 6) + lowest_bit(m);

        const qsizetype from = open + 1;
        if (from >= n)
            return { open, false };
        if (from >> 6 != b)
            to_block(from >> 6);
        const quint64 after = ~quint64(0) << (from & 63);
        m = masks[1] & after;
        quint64 eqs = masks[2] & after;
        equals.clear();
        while (!m) {
            for (; eqs; eqs &= eqs - 1)
                equals.push_back((b << 6) + lowest_bit(eqs));
            if ((b + 1) << 6 >= n)
                return { open, false };
            to_block(b + 1);
            m = masks[1];
            eqs = masks[2];
        }
        const int at_stop = lowest_bit(m);
        const qsizetype stop = (b << 6) + at_stop;
        eqs &= (quint64(1) << at_stop) - 1;

        added_tries.add(open, stop + 1);
        if (t.at(stop) == u'>' && stop > open + 1) {
            added_tags.add(open, stop + 1);
            for (const qsizetype eq : equals)
                add_name(open, eq);
            for (; eqs; eqs &= eqs - 1)
                add_name(open, (b << 6) + lowest_bit(eqs));
        }
        p = stop + 1;
    }
}

void search_strings(const TextView &t, std::vector<TextRange> &out)
{
    for (qsizetype p = 0;;) {
        const qsizetype open = find_char(t, p, u'"');
        if (open < 0)
            return;
        const qsizetype close = find_char(t, open + 1, u'"');
        if (close < 0)
            return;
        out.emplace_back(open, close + 1);
        p = close + 1;
    }
}

// Every double quote in [from, to), as one-character ranges.
void find_quotes(const TextView &t, qsizetype from, qsizetype to, std::vector<TextRange> &out)
{
    Blocks blocks(t);
    Appender added(&out);
    const std::array<Sought, 1> quote { Sought(u'"') };
    for (qsizetype b = from >> 6; b << 6 < to; ++b) {
        quint64 m = classify(blocks.units(b), quote)[0];
        if (b == from >> 6)
            m &= ~quint64(0) << (from & 63);
        if (to - (b << 6) < 64)
            m &= (quint64(1) << (to - (b << 6))) - 1;
        for (; m; m &= m - 1) {
            const qsizetype q = (b << 6) + lowest_bit(m);
            added.add(q, q + 1);
        }
    }
}

const auto never = [](qsizetype) { return false; };

using Iter = std::vector<TextRange>::const_iterator;

// The pieces of a sorted run of ranges that lie outside [from, to), in the
// ranges' own offsets, those past it moved by `shift`.
class Outside
{
public:
    Outside(Iter begin, Iter end, qsizetype from, qsizetype to, qsizetype shift)
        : it_(begin)
        , end_(end)
        , from_(from)
        , to_(to)
        , shift_(shift)
    {
        settle();
    }
    bool done() const { return it_ == end_; }
    const TextRange &piece() const { return piece_; }
    void next()
    {
        if (!second_ && it_->start < from_ && it_->end > to_)
            second_ = true; // the range spans the stretch: its piece past it
        else
            ++it_, second_ = false;
        settle();
    }

private:
    void settle()
    {
        for (; it_ != end_; ++it_, second_ = false) {
            if (!second_ && it_->start < from_) {
                piece_ = { it_->start, std::min<qsizetype>(it_->end, from_) };
                return;
            }
            if (it_->end > to_) {
                second_ = true;
                piece_ = { std::max<qsizetype>(it_->start, to_) + shift_, it_->end + shift_ };
                return;
            }
        }
    }

    Iter it_;
    Iter end_;
    qsizetype from_;
    qsizetype to_;
    qsizetype shift_;
    bool second_ = false;
    TextRange piece_;
};

// Adds the stretches that `add` is given, in order of their starts, to
// `out`; one that overlaps or touches the last one added joins it. `out`
// stays sorted by start.
class ChangedStretches
{
public:
    explicit ChangedStretches(std::vector<TextRange> &out)
        : out_(out)
        , first_(out.size())
    {
    }
    ~ChangedStretches()
    {
        std::inplace_merge(out_.begin(), out_.begin() + static_cast<qsizetype>(first_), out_.end(),
            [](const TextRange &a, const TextRange &b) { return a.start < b.start; });
    }
    ChangedStretches(const ChangedStretches &) = delete;
    ChangedStretches &operator=(const ChangedStretches &) = delete;

    void add(const TextRange &r)
    {
        if (out_.size() > first_ && r.start <= out_.back().end)
            out_.back().end = std::max(out_.back().end, r.end);
        else
            out_.push_back(r);
    }

private:
    std::vector<TextRange> &out_;
    size_t first_;
};

// Adds stretches to `out` that together cover every offset, outside the
// edited stretch [from, to), where the ranges `before` (of the text before
// the edit) and `after` differ.
void add_differences(Iter before, Iter before_end, Iter after, Iter after_end, qsizetype from,
    qsizetype to, qsizetype shift, std::vector<TextRange> &out)
{
    ChangedStretches changed(out);
    Outside a(before, before_end, from, to - shift, shift);
    Outside b(after, after_end, from, to, 0);
    while (!a.done() && !b.done()) {
        const TextRange x = a.piece();
        const TextRange y = b.piece();
        if (x == y) {
            a.next(), b.next();
        } else if (x.end <= y.start) {
            changed.add(x);
            a.next();
        } else if (y.end <= x.start) {
            changed.add(y);
            b.next();
        } else {
            changed.add({ std::min(x.start, y.start), std::max(x.end, y.end) });
            if (x.end <= y.end)
                a.next();
            if (y.end <= x.end)
                b.next();
        }
    }
    for (; !a.done(); a.next())
        changed.add(a.piece());
    for (; !b.done(); b.next())
        changed.add(b.piece());
}

// A list that one search fills, with storage for what it finds again, and
// whether it holds ranges to colour.
struct Searched
{
    RangeList *old;
    std::vector<TextRange> *found;
    bool coloured;
};

// Brings one search up to date after an edit (see HighlightScan::rescan).
// `tries` lists its old tries, each from where it started to where the
// search resumed after it, and is among `lists`; `opening` is the length of
// what starts a try; `search(p, resync)` runs the search from `p` into the
// lists' storage.
template <size_t N, typename Search>
void research(qsizetype from, qsizetype to, qsizetype shift, const RangeList &tries,
    qsizetype opening, qsizetype &search_end, const std::array<Searched, N> &lists, Search &&search,
    std::vector<TextRange> &old_part, std::vector<TextRange> &changed)
{
    // Between two tries the old search was looking for an opening, and it
    // found none there. The text before the edit is the same, so the search
    // may start again anywhere from the end of the last try before the edit
    // up to the next try, or up to the last place where an opening could
    // now begin that reaches into the edit.
    const size_t kept = tries.count_ending_by(from);
    const qsizetype last_end = kept == 0 ? 0 : tries[kept - 1].end;
    const qsizetype next_start = kept < tries.size() ? tries[kept].start : search_end;
    const qsizetype restart
        = std::max(last_end, std::min({ next_start, search_end, from - (opening - 1) }));
    for (const Searched &l : lists)
        l.found->clear();

    // It stops at a point past the edit where the old search, at the same
    // character, was looking for an opening too: from there on it finds what
    // the old search found, moved by `shift`.
    const qsizetype old_end = search_end;
    size_t next_try = kept; // the first old try that ends after the point asked
    const auto resync = [&](qsizetype p) {
        if (p < to)
            return false;
        const qsizetype old_p = p - shift;
        if (old_p > old_end)
            return false;
        while (next_try < tries.size() && tries[next_try].end <= old_p)
            ++next_try;
        return next_try == tries.size() || tries[next_try].start >= old_p;
    };
    const SearchEnd end = search(restart, resync);

    for (const Searched &l : lists) {
        const size_t first = l.old->count_starting_before(restart);
        const size_t last
            = end.resynced ? l.old->count_starting_before(end.position - shift) : l.old->size();
        if (l.coloured) {
            old_part.clear();
            l.old->copy(first, last, old_part);
            add_differences(old_part.cbegin(), old_part.cend(), l.found->cbegin(), l.found->cend(),
                from, to, shift, changed);
        }
        l.old->replace(first, last, *l.found, shift);
    }
    search_end = end.resynced ? old_end + shift : end.position;
}

} // namespace

bool is_word_character(char32_t c)
{
    if (c < 128)
        return ascii_word[c];
    const QChar::Category category = QChar::category(c);
    return (category >= QChar::Number_DecimalDigit && category <= QChar::Number_Other)
        || (category >= QChar::Letter_Uppercase && category <= QChar::Letter_Other);
}

void RangeList::assign(std::vector<TextRange> &&ranges)
{
    items_ = std::move(ranges);
    step_ = 0;
    delta_ = 0;
}

std::vector<TextRange> &RangeList::refill()
{
    items_.clear();
    step_ = 0;
    delta_ = 0;
    return items_;
}

std::vector<TextRange> &RangeList::extend()
{
    for (size_t i = step_; delta_ != 0 && i < items_.size(); ++i)
        items_[i].start += delta_, items_[i].end += delta_;
    step_ = 0;
    delta_ = 0;
    return items_;
}

template <typename Before> size_t RangeList::count_while(Before &&before) const
{
    // The ranges are sorted, so `before` holds for a prefix of them.
    size_t low = 0;
    size_t high = items_.size();
    while (low < high) {
        const size_t mid = low + (high - low) / 2;
        if (before((*this)[mid]))
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

size_t RangeList::count_starting_before(qsizetype position) const
{
    return count_while([&](const TextRange &r) { return r.start < position; });
}

size_t RangeList::count_ending_by(qsizetype position) const
{
    return count_while([&](const TextRange &r) { return r.end <= position; });
}

void RangeList::copy(size_t first, size_t last, std::vector<TextRange> &out) const
{
    for (size_t i = first; i < last; ++i)
        out.push_back((*this)[i]);
}

void RangeList::replace(
    size_t first, size_t last, const std::vector<TextRange> &found, qsizetype shift)
{
    // Every range before `first` must hold its true offsets, and every one
    // from `last` on must lack `delta_`; only the ranges between the old
    // step and the new one are touched.
    if (delta_ != 0) {
        if (step_ < first) {
            for (size_t i = step_; i < first; ++i)
                items_[i].start += delta_, items_[i].end += delta_;
        } else if (step_ > last) {
            for (size_t i = last; i < step_; ++i)
                items_[i].start -= delta_, items_[i].end -= delta_;
        }
    }
    const size_t replaced = last - first;
    const auto at = items_.begin() + static_cast<qsizetype>(first);
    if (found.size() > replaced)
        items_.insert(
            items_.begin() + static_cast<qsizetype>(last), found.size() - replaced, TextRange {});
    else if (found.size() < replaced)
        items_.erase(at + static_cast<qsizetype>(found.size()),
            items_.begin() + static_cast<qsizetype>(last));
    std::copy(found.begin(), found.end(), items_.begin() + static_cast<qsizetype>(first));
    step_ = first + found.size();
    delta_ += shift;
}

void HighlightScan::scan(TextView text, qsizetype expected)
{
    // Room for what a page usually holds, so that the lists of a big page
    // are not copied as they grow; memory never written costs nothing.
    const qsizetype room = std::max(expected, text.size);
    const auto filled
        = [&](RangeList &list, qsizetype characters_each) -> std::vector<TextRange> & {
        std::vector<TextRange> &items = list.refill();
        items.reserve(static_cast<size_t>(room / characters_each));
        return items;
    };
    comments_end_ = search_comments(text, 0, comments_.refill(), never).position;
    tags_end_ = search_tags(
        text, 0, &filled(tag_tries_, 16), filled(tags_, 16), filled(attrs_, 32), never)
                    .position;
    find_quotes(text, 0, text.size, filled(quotes_, 16));
}

void HighlightScan::extend(TextView text, qsizetype scanned)
{
    if (text.size <= scanned)
        return;
    // A search that found no opening resumes where one could still begin
    // across the old end; one that gave up resumes at the opening it could
    // not close.
    qsizetype comments_from = comments_end_;
    if (comments_end_ >= scanned) {
        comments_from = std::max<qsizetype>(0, scanned - 3);
        if (!comments_.empty())
            comments_from = std::max<qsizetype>(comments_from, comments_[comments_.size() - 1].end);
    }
    comments_end_ = search_comments(text, comments_from, comments_.extend(), never).position;
    tags_end_
        = search_tags(text, tags_end_, &tag_tries_.extend(), tags_.extend(), attrs_.extend(), never)
              .position;
    find_quotes(text, scanned, text.size, quotes_.extend());
}

qsizetype HighlightScan::settled_upto(qsizetype scanned) const
{
    // "<!--" is the longest opening that may begin before the end and
    // finish after it.
    qsizetype upto = std::min({ scanned - 4, comments_end_, tags_end_ });
    // A quote without its partner yet opens a string that goes on past the end.
    if (quotes_.size() & 1)
        upto = std::min<qsizetype>(upto, quotes_[quotes_.size() - 1].start);
    return std::max<qsizetype>(upto, 0);
}

void HighlightScan::rescan(
    TextView text, qsizetype from, qsizetype to, qsizetype shift, std::vector<TextRange> &changed)
{
    research<1>(
        from, to, shift, comments_, 4, comments_end_, { { { &comments_, &found_.comment, true } } },
        [&](qsizetype p, auto &&resync) {
            return search_comments(text, p, found_.comment, resync);
        },
        old_part_, changed);
    research<3>(
        from, to, shift, tag_tries_, 1, tags_end_,
        { { { &tag_tries_, &found_tries_, false }, { &tags_, &found_.tag, true },
            { &attrs_, &found_.attr, true } } },
        [&](qsizetype p, auto &&resync) {
            return search_tags(text, p, &found_tries_, found_.tag, found_.attr, resync);
        },
        old_part_, changed);

    // Quotes pair up in order. The strings before the last quote ahead of
    // the edit keep their pairs; so do those after the first quote behind
    // it, unless the edit changed the number of quotes by an odd count, and
    // then every later pair flips.
    const qsizetype old_to = to - shift;
    const size_t first = quotes_.count_starting_before(from);
    const size_t last = quotes_.count_starting_before(old_to);
    found_quotes_.clear();
    find_quotes(text, from, to, found_quotes_);
    const qsizetype low = first > 0 ? quotes_[first - 1].start : from;
    qsizetype high = text.size;
    if (((found_quotes_.size() - (last - first)) & 1) == 0 && last < quotes_.size())
        high = quotes_[last].end + shift;
    quotes_.replace(first, last, found_quotes_, shift);
    if (low < from || high > to) {
        ChangedStretches strings(changed);
        strings.add({ low, high });
    }
}

HighlightRanges HighlightScan::ranges() const
{
    HighlightRanges ranges;
    tags_.copy(0, tags_.size(), ranges.tag);
    attrs_.copy(0, attrs_.size(), ranges.attr);
    comments_.copy(0, comments_.size(), ranges.comment);
    for (size_t k = 0; k + 1 < quotes_.size(); k += 2)
        ranges.string.push_back({ quotes_[k].start, quotes_[k + 1].end });
    return ranges;
}

void HighlightScan::pieces(
    HighlightClass cls, qsizetype from, qsizetype to, std::vector<TextRange> &out) const
{
    const auto clip = [&](const TextRange &r) {
        const qsizetype start = std::max<qsizetype>(r.start, from);
        const qsizetype end = std::min<qsizetype>(r.end, to);
        if (start < end)
            out.emplace_back(start, end);
    };
    if (cls == HighlightClass::string) {
        // A quote at an odd place closes the string that its partner opened.
        size_t k = quotes_.count_starting_before(from);
        k -= k & 1;
        for (; k + 1 < quotes_.size(); k += 2) {
            const qsizetype start = quotes_[k].start;
            if (start >= to)
                break;
            clip({ start, quotes_[k + 1].end });
        }
        return;
    }
    const RangeList &list = cls == HighlightClass::tag ? tags_
        : cls == HighlightClass::attr                  ? attrs_
                                                       : comments_;
    for (size_t i = list.count_ending_by(from); i < list.size(); ++i) {
        const TextRange r = list[i];
        if (r.start >= to)
            break;
        clip(r);
    }
}

HighlightRanges scan_highlights(QStringView text)
{
    HighlightRanges ranges;
    const TextView t(text);
    search_comments(t, 0, ranges.comment, never);
    search_tags(t, 0, nullptr, ranges.tag, ranges.attr, never);
    search_strings(t, ranges.string);
    return ranges;
}

} // namespace pagewright
