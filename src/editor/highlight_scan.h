#pragma once

#include <QStringView>

#include <array>
#include <vector>

namespace pagewright {

// A half-open range [start, end) of UTF-16 offsets into the scanned text.
struct TextRange
{
    qsizetype start = 0;
    qsizetype end = 0;

    friend bool operator==(const TextRange &a, const TextRange &b)
    {
        return a.start == b.start && a.end == b.end;
    }
    friend bool operator!=(const TextRange &a, const TextRange &b) { return !(a == b); }
};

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

// The underscore, or a letter or number of any script.
bool is_word_character(char32_t c);

// The scan of a text, kept together with the points where each search
// resumed, so that after an edit only the stretch around it is searched
// again. The ranges always equal those of scan_highlights() on the text.
class HighlightScan
{
public:
    // Scans the whole of `text`.
    void scan(QStringView text);

    // Brings the ranges up to date with `text`, the text last scanned after
    // an edit that replaced its stretch [from, to - shift) by the stretch
    // [from, to) of `text`. Adds stretches of `text` to `changed` that cover,
    // with [from, to), every offset whose classes are no longer those of the
    // same character before the edit; a `changed` sorted by start stays so.
    void rescan(QStringView text, qsizetype from, qsizetype to, qsizetype shift,
        std::vector<TextRange> &changed);

    const HighlightRanges &ranges() const { return ranges_; }

private:
    HighlightRanges ranges_;
    // Every "<" that the tag search tried, from it to just past the ">" or
    // "!" that ended the try, whether it made a tag or not.
    std::vector<TextRange> tag_tries_;
    // Where each search gave up, at an opening that nothing closes, or the
    // length of the text if it searched to the end.
    qsizetype tags_end_ = 0;
    qsizetype strings_end_ = 0;
    qsizetype comments_end_ = 0;
    // Storage for the ranges found again, kept from one rescan to the next.
    HighlightRanges found_;
    std::vector<TextRange> found_tries_;
};

} // namespace pagewright
