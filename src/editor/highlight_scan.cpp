#include "editor/highlight_scan.h"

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

// Steps back from `end` over the word characters of `d`, never below `floor`,
// and returns where that run of word characters begins.
qsizetype word_run_start(const char16_t *d, qsizetype floor, qsizetype end)
{
    qsizetype k = end;
    while (k > floor) {
        const char16_t c = d[k - 1];
        if (c < 128) {
            if (!ascii_word[c])
                break;
            --k;
        } else if (QChar::isLowSurrogate(c) && k - 1 > floor && QChar::isHighSurrogate(d[k - 2])) {
            if (!is_word_character(QChar::surrogateToUcs4(d[k - 2], c)))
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

qsizetype find_char(QStringView text, qsizetype from, char16_t c)
{
    return from >= text.size() ? -1 : text.indexOf(QChar(c), from);
}

// The first position from `from` on whose character is a ">" or a "!",
// or `n` if there is none. Each "=" passed on the way is added to `equals`.
qsizetype find_tag_stop(
    const char16_t *d, qsizetype from, qsizetype n, std::vector<qsizetype> &equals)
{
    qsizetype k = from;
#ifdef __SSE2__
    const __m128i gt = _mm_set1_epi16('>');
    const __m128i bang = _mm_set1_epi16('!');
    const __m128i eq = _mm_set1_epi16('=');
    for (; k + 8 <= n; k += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(d + k));
        const unsigned stops = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi16(v, gt), _mm_cmpeq_epi16(v, bang))));
        // Two mask bits a character: keep one for each "=", and only those
        // before the stop.
        unsigned eqs = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(v, eq))) & 0x5555u;
        if (stops)
            eqs &= (1u << __builtin_ctz(stops)) - 1;
        for (; eqs; eqs &= eqs - 1)
            equals.push_back(k + __builtin_ctz(eqs) / 2);
        if (stops)
            return k + __builtin_ctz(stops) / 2;
    }
#endif
    for (; k < n; ++k) {
        const char16_t c = d[k];
        if (c == u'>' || c == u'!')
            return k;
        if (c == u'=')
            equals.push_back(k);
    }
    return n;
}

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
    QStringView text, qsizetype p, std::vector<TextRange> &out, Resync &&resync)
{
    const char16_t *d = text.utf16();
    const qsizetype n = text.size();
    for (;;) {
        if (resync(p))
            return { p, true };
        qsizetype bang = p + 1;
        for (;;) {
            bang = find_char(text, bang, u'!');
            if (bang < 0 || bang + 2 >= n)
                return { n, false };
            if (d[bang - 1] == u'<' && d[bang + 1] == u'-' && d[bang + 2] == u'-')
                break;
            ++bang;
        }
        const qsizetype open = bang - 1;
        qsizetype dash = open + 4;
        for (;;) {
            dash = find_char(text, dash, u'-');
            // With no closing after this opening, no later opening has one.
            if (dash < 0 || dash + 2 >= n)
                return { open, false };
            if (d[dash + 1] == u'-' && d[dash + 2] == u'>')
                break;
            ++dash;
        }
        out.push_back({ open, dash + 3 });
        p = dash + 3;
    }
}

// Tags "<[^>!]+>" and their attribute names. A "<" whose first ">" or "!"
// after it is a "!" fails, and so does every "<" before that "!": they all
// meet the same stop. So the search never looks at a character twice.
template <typename Resync>
SearchEnd search_tags(QStringView text, qsizetype p, std::vector<TextRange> *tries,
    std::vector<TextRange> &tags, std::vector<TextRange> &attrs, Resync &&resync)
{
    const char16_t *d = text.utf16();
    const qsizetype n = text.size();
    std::vector<qsizetype> equals;
    for (;;) {
        if (resync(p))
            return { p, true };
        const qsizetype open = find_char(text, p, u'<');
        if (open < 0)
            return { n, false };
        equals.clear();
        const qsizetype stop = find_tag_stop(d, open + 1, n, equals);
        if (stop == n)
            return { open, false };
        if (tries)
            tries->push_back({ open, stop + 1 });
        if (d[stop] == u'>' && stop > open + 1) {
            tags.push_back({ open, stop + 1 });
            // A name is the maximal word run right before an "=": a run
            // that starts at a word boundary and ends at the "=".
            for (const qsizetype eq : equals) {
                const qsizetype start = word_run_start(d, open, eq);
                if (start < eq)
                    attrs.push_back({ start, eq });
            }
        }
        p = stop + 1;
    }
}

template <typename Resync>
SearchEnd search_strings(
    QStringView text, qsizetype p, std::vector<TextRange> &out, Resync &&resync)
{
    for (;;) {
        if (resync(p))
            return { p, true };
        const qsizetype open = find_char(text, p, u'"');
        if (open < 0)
            return { text.size(), false };
        const qsizetype close = find_char(text, open + 1, u'"');
        if (close < 0)
            return { open, false };
        out.push_back({ open, close + 1 });
        p = close + 1;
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
                piece_ = { it_->start, std::min(it_->end, from_) };
                return;
            }
            if (it_->end > to_) {
                second_ = true;
                piece_ = { std::max(it_->start, to_) + shift_, it_->end + shift_ };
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

// Adds stretches to `out` that together cover every offset, outside the
// edited stretch [from, to), where the ranges `before` (of the text before
// the edit) and `after` differ.
void add_differences(Iter before, Iter before_end, Iter after, Iter after_end, qsizetype from,
    qsizetype to, qsizetype shift, std::vector<TextRange> &out)
{
    // Stretches come in order of their starts; one that overlaps or touches
    // the last one added here joins it.
    const size_t first_added = out.size();
    const auto add = [&](const TextRange &r) {
        if (out.size() > first_added && r.start <= out.back().end)
            out.back().end = std::max(out.back().end, r.end);
        else
            out.push_back(r);
    };
    Outside a(before, before_end, from, to - shift, shift);
    Outside b(after, after_end, from, to, 0);
    while (!a.done() && !b.done()) {
        const TextRange x = a.piece();
        const TextRange y = b.piece();
        if (x == y) {
            a.next(), b.next();
        } else if (x.end <= y.start) {
            add(x);
            a.next();
        } else if (y.end <= x.start) {
            add(y);
            b.next();
        } else {
            add({ std::min(x.start, y.start), std::max(x.end, y.end) });
            if (x.end <= y.end)
                a.next();
            if (y.end <= x.end)
                b.next();
        }
    }
    for (; !a.done(); a.next())
        add(a.piece());
    for (; !b.done(); b.next())
        add(b.piece());
}

size_t count_starting_before(const std::vector<TextRange> &list, qsizetype position)
{
    return static_cast<size_t>(std::partition_point(list.begin(), list.end(),
                                   [&](const TextRange &r) { return r.start < position; })
        - list.begin());
}

// Replaces list[first, last) by `found` and moves everything after by `shift`.
void splice(std::vector<TextRange> &list, size_t first, size_t last,
    const std::vector<TextRange> &found, qsizetype shift)
{
    const size_t replaced = last - first;
    const auto at = list.begin() + static_cast<qsizetype>(first);
    if (found.size() > replaced)
        list.insert(
            list.begin() + static_cast<qsizetype>(last), found.size() - replaced, TextRange {});
    else if (found.size() < replaced)
        list.erase(
            at + static_cast<qsizetype>(found.size()), list.begin() + static_cast<qsizetype>(last));
    std::copy(found.begin(), found.end(), list.begin() + static_cast<qsizetype>(first));
    if (shift == 0)
        return;
    for (auto it = list.begin() + static_cast<qsizetype>(first + found.size()); it != list.end();
         ++it)
        it->start += shift, it->end += shift;
}

// A list that one search fills, with storage for what it finds again, and
// whether it holds ranges to colour.
struct Searched
{
    std::vector<TextRange> *old;
    std::vector<TextRange> *found;
    bool coloured;
};

// Brings one search up to date after an edit (see HighlightScan::rescan).
// `tries` lists its old tries, each from where it started to where the
// search resumed after it, and is among `lists`; `search(p, resync)` runs
// the search from `p` into the lists' storage.
template <size_t N, typename Search>
void research(qsizetype from, qsizetype to, qsizetype shift, const std::vector<TextRange> &tries,
    qsizetype &search_end, const std::array<Searched, N> &lists, Search &&search,
    std::vector<TextRange> &changed)
{
    // The search starts again where it last resumed before the edit: what it
    // found before there depends only on the text before there.
    const auto kept = std::partition_point(
        tries.begin(), tries.end(), [&](const TextRange &r) { return r.end <= from; });
    const qsizetype restart = kept == tries.begin() ? 0 : (kept - 1)->end;
    for (const Searched &l : lists)
        l.found->clear();

    // It stops at a point past the edit where the old search, at the same
    // character, was looking for an opening too: from there on it finds what
    // the old search found, moved by `shift`.
    const qsizetype old_end = search_end;
    auto next_try = kept; // the first old try that ends after the point asked
    const auto resync = [&](qsizetype p) {
        if (p < to)
            return false;
        const qsizetype old_p = p - shift;
        if (old_p > old_end)
            return false;
        while (next_try != tries.end() && next_try->end <= old_p)
            ++next_try;
        return next_try == tries.end() || next_try->start >= old_p;
    };
    const SearchEnd end = search(restart, resync);

    for (const Searched &l : lists) {
        const size_t first = count_starting_before(*l.old, restart);
        const size_t last
            = end.resynced ? count_starting_before(*l.old, end.position - shift) : l.old->size();
        if (l.coloured) {
            // Each call adds stretches in order; merging keeps the whole list
            // in order.
            const auto sorted = static_cast<qsizetype>(changed.size());
            const auto begin = l.old->cbegin();
            add_differences(begin + static_cast<qsizetype>(first),
                begin + static_cast<qsizetype>(last), l.found->cbegin(), l.found->cend(), from, to,
                shift, changed);
            std::inplace_merge(changed.begin(), changed.begin() + sorted, changed.end(),
                [](const TextRange &a, const TextRange &b) { return a.start < b.start; });
        }
        splice(*l.old, first, last, *l.found, shift);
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

void HighlightScan::scan(QStringView text)
{
    ranges_.comment.clear();
    ranges_.tag.clear();
    ranges_.attr.clear();
    ranges_.string.clear();
    tag_tries_.clear();
    comments_end_ = search_comments(text, 0, ranges_.comment, never).position;
    tags_end_ = search_tags(text, 0, &tag_tries_, ranges_.tag, ranges_.attr, never).position;
    strings_end_ = search_strings(text, 0, ranges_.string, never).position;
}

void HighlightScan::rescan(QStringView text, qsizetype from, qsizetype to, qsizetype shift,
    std::vector<TextRange> &changed)
{
    research<1>(
        from, to, shift, ranges_.comment, comments_end_,
        { { { &ranges_.comment, &found_.comment, true } } },
        [&](qsizetype p, auto &&resync) {
            return search_comments(text, p, found_.comment, resync);
        },
        changed);
    research<3>(
        from, to, shift, tag_tries_, tags_end_,
        { { { &tag_tries_, &found_tries_, false }, { &ranges_.tag, &found_.tag, true },
            { &ranges_.attr, &found_.attr, true } } },
        [&](qsizetype p, auto &&resync) {
            return search_tags(text, p, &found_tries_, found_.tag, found_.attr, resync);
        },
        changed);
    research<1>(
        from, to, shift, ranges_.string, strings_end_,
        { { { &ranges_.string, &found_.string, true } } },
        [&](qsizetype p, auto &&resync) { return search_strings(text, p, found_.string, resync); },
        changed);
}

HighlightRanges scan_highlights(QStringView text)
{
    HighlightRanges ranges;
    search_comments(text, 0, ranges.comment, never);
    search_tags(text, 0, nullptr, ranges.tag, ranges.attr, never);
    search_strings(text, 0, ranges.string, never);
    return ranges;
}

} // namespace pagewright
