#pragma once

#include <QStringView>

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

// What the pane draws: the ranges of all four classes flattened into sorted,
// disjoint runs, each carrying the class that wins where classes overlap.
struct ColourRun
{
    qsizetype start = 0;
    qsizetype end = 0;
    HighlightClass cls = HighlightClass::tag;
};
std::vector<ColourRun> drawn_runs(const HighlightRanges &ranges, qsizetype text_length);

// The underscore, or a letter or number of any script.
bool is_word_character(char32_t c);

} // namespace pagewright
