#pragma once

// The colouring scan: the ranges of tags, attributes, strings and comments
// of a page, found from scratch or again around an edit.

#include "text/gap_text.h"

#include <QStringView>

#include <array>
#include <vector>

namespace pagewright {

// A half-open range [start, end) of UTF-16 offsets into the scanned text.
// Offsets are held in 32 bits, enough for the largest page that opens: a big
// page has a range every few characters, and their size counts.
struct TextRange
{
    qint32 start = 0;
    qint32 end = 0;

    TextRange() = default;
    TextRange(qsizetype s, qsizetype e)
        : start(static_cast<qint32>(s))
        , end(static_cast<qint32>(e))
    {
    }
};

inline bool operator==(const TextRange &a, const TextRange &b)
{
    return a.start == b.start && a.end == b.end;
}
inline bool operator!=(const TextRange &a, const TextRange &b) { return !(a == b); }

// The four highlight classes in the order they are configured on the pane.
// Where ranges overlap, the class configured later is the one drawn.
enum class HighlightClass : unsigned char { tag, attr, string, comment };

// Each list is sorted and its ranges never overlap one another.
struct HighlightRanges
{
    std::vector<TextRange> tag;
    std::vector<TextRange> attr;
    std::vector<TextRange> string;
    std::vector<TextRange> comment;

    // The lists in the order of their classes.
    std::array<const std::vector<TextRange> *, 4> lists() const
    {
        return { &tag, &attr, &string, &comment };
    }
};

// The leftmost, non-overlapping matches of the colouring patterns, in time
// linear in the length of `text`:
// - comments from "<!--" to the first "-->" that starts after those four
//   characters;
// - tags "<[^>!]+>", and inside each tag the attribute names "\b\w+(?==)";
// - strings "\"[^\"]*\"".
// Word characters are those of a regular expression with Unicode properties:
// the underscore and every letter and number, surrogate pairs included. An
// unpaired surrogate counts as one character that is not a word character.
HighlightRanges scan_highlights(QStringView text);

// The underscore, or a letter or number of any script: a character of an
// attribute's name, as a regular expression's \w reads it. Marks are not in
// it, unlike the words a search matches whole (is_word_at()): the colours
// follow the name rule the page's colouring has always had.
bool is_word_character(char32_t c);

// A sorted list of ranges whose offsets past the last edit are moved by
// that edit lazily: an edit moves only the ranges between it and the one
// before, so typing in one place costs the same on any length of text.
class RangeList
{
public:
    size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    TextRange operator[](size_t i) const
    {
        TextRange r = items_[i];
        if (i >= step_) {
            r.start += delta_;
            r.end += delta_;
        }
        return r;
    }

    void assign(std::vector<TextRange> &&ranges);
    // Empties the list and hands out its storage to be filled in order; the
    // storage keeps its capacity from one whole scan to the next.
    std::vector<TextRange> &refill();
    // Hands out the storage, every range at its true offsets, for more
    // ranges to be added after them.
    std::vector<TextRange> &extend();
    // How many ranges start before `position`.
    size_t count_starting_before(qsizetype position) const;
    // How many ranges end at or before `position`.
    size_t count_ending_by(qsizetype position) const;
    // Appends the ranges [first, last) to `out`.
    void copy(size_t first, size_t last, std::vector<TextRange> &out) const;
    // Replaces the ranges [first, last) by `found` and moves every range
    // after them by `shift`.
    void replace(size_t first, size_t last, const std::vector<TextRange> &found, qsizetype shift);

private:
    // How many ranges, from the first on, satisfy `before`.
    template <typename Before> size_t count_while(Before &&before) const;

    std::vector<TextRange> items_;
    size_t step_ = 0; // items_ from here on lack `delta_`
    qsizetype delta_ = 0;
};

// The scan of a text, kept together with the points where each search
// resumed, so that after an edit only the stretch around it is searched
// again. The ranges always equal those of scan_highlights() on the text.
class HighlightScan
{
public:
    // Scans the whole of `text`, with room for the ranges of a text of
    // `expected` units.
    void scan(TextView text, qsizetype expected = -1);
    // Scans `text` whole, the scan being that of its first `scanned` units:
    // only the units after them are searched, so that a long text is scanned
    // a stretch at a time, each as if it ended there.
    void extend(TextView text, qsizetype scanned);
    // Where the ranges of the `scanned` units last scanned, taken as the
    // start of a longer text, may stop being those of the longer text: past
    // an opening they do not close, or near their end. Before it they are
    // the same whatever follows.
    qsizetype settled_upto(qsizetype scanned) const;

    // Brings the ranges up to date with `text`, the text last scanned after
    // an edit that replaced its stretch [from, to - shift) by the stretch
    // [from, to) of `text`. Adds stretches of `text` to `changed` that cover,
    // with [from, to), every offset whose classes are no longer those of the
    // same character before the edit; a `changed` sorted by start stays so.
    // The work grows with the stretch around the edit, not with the text.
    void rescan(TextView text, qsizetype from, qsizetype to, qsizetype shift,
        std::vector<TextRange> &changed);

    // All ranges, as scan_highlights() gives them.
    HighlightRanges ranges() const;

    // Appends to `out` the parts inside [from, to) of the ranges of class
    // `cls`, in order.
    void pieces(
        HighlightClass cls, qsizetype from, qsizetype to, std::vector<TextRange> &out) const;

private:
    RangeList tags_;
    RangeList attrs_;
    RangeList comments_;
    // Every "<" that the tag search tried, from it to just past the ">" or
    // "!" that ended the try, whether it made a tag or not.
    RangeList tag_tries_;
    // Every double quote, as a range of one character: quotes pair up in
    // order, so the strings follow from them, and a quote typed or deleted
    // changes one entry rather than every string after it.
    RangeList quotes_;
    // Where each search gave up, at an opening that nothing closes, or the
    // length of the text if it searched to the end.
    qsizetype tags_end_ = 0;
    qsizetype comments_end_ = 0;
    // Storage for the ranges found again, kept from one rescan to the next.
    HighlightRanges found_;
    std::vector<TextRange> found_tries_;
    std::vector<TextRange> found_quotes_;
    std::vector<TextRange> old_part_;
};

} // namespace pagewright
