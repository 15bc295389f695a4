#include "editor/highlight_scan.h"

#include <QChar>

#include <algorithm>
#include <array>
#include <cstring>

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

// Comments: from "<!--" to the first "-->" that starts after those four
// characters. "!" is rare in a page, so the search runs on it.
void scan_comments(QStringView text, std::vector<TextRange> &out)
{
    const char16_t *d = text.utf16();
    const qsizetype n = text.size();
    qsizetype from = 1;
    for (;;) {
        const qsizetype bang = find_char(text, from, u'!');
        if (bang < 0 || bang + 2 >= n)
            return;
        if (d[bang - 1] != u'<' || d[bang + 1] != u'-' || d[bang + 2] != u'-') {
            from = bang + 1;
            continue;
        }
        const qsizetype open = bang - 1;
        qsizetype dash = open + 4;
        for (;;) {
            dash = find_char(text, dash, u'-');
            // With no closing after this opening, no later opening has one.
            if (dash < 0 || dash + 2 >= n)
                return;
            if (d[dash + 1] == u'-' && d[dash + 2] == u'>')
                break;
            ++dash;
        }
        out.push_back({open, dash + 3});
        from = dash + 3 + 1;
    }
}

// Tags "<[^>!]+>" and their attribute names. A "<" whose first ">" or "!"
// after it is a "!" fails, and so does every "<" before that "!": they all
// meet the same stop. So the search never looks at a character twice.
void scan_tags(QStringView text, std::vector<TextRange> &tags, std::vector<TextRange> &attrs)
{
    const char16_t *d = text.utf16();
    const qsizetype n = text.size();
    std::vector<qsizetype> equals;
    qsizetype from = 0;
    for (;;) {
        const qsizetype open = find_char(text, from, u'<');
        if (open < 0)
            return;
        equals.clear();
        qsizetype stop = open + 1;
        // '!', '=' and '>' all sort below the letters, which keeps the common
        // case to one comparison a character.
        for (; stop < n; ++stop) {
            const char16_t c = d[stop];
            if (c > u'>')
                continue;
            if (c == u'>' || c == u'!')
                break;
            if (c == u'=')
                equals.push_back(stop);
        }
        if (stop == n)
            return;
        if (d[stop] == u'>' && stop > open + 1) {
            tags.push_back({open, stop + 1});
            // A name is the maximal word run right before an "=": a run
            // that starts at a word boundary and ends at the "=".
            for (const qsizetype eq : equals) {
                const qsizetype start = word_run_start(d, open, eq);
                if (start < eq)
                    attrs.push_back({start, eq});
            }
        }
        from = stop + 1;
    }
}

void scan_strings(QStringView text, std::vector<TextRange> &out)
{
    qsizetype from = 0;
    for (;;) {
        const qsizetype open = find_char(text, from, u'"');
        if (open < 0)
            return;
        const qsizetype close = find_char(text, open + 1, u'"');
        if (close < 0)
            return;
        out.push_back({open, close + 1});
        from = close + 1;
    }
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

HighlightRanges scan_highlights(QStringView text)
{
    HighlightRanges ranges;
    scan_comments(text, ranges.comment);
    scan_tags(text, ranges.tag, ranges.attr);
    scan_strings(text, ranges.string);
    return ranges;
}

std::vector<ColourRun> drawn_runs(const HighlightRanges &ranges, qsizetype text_length)
{
    // Paint each class over the ones configured before it, then read the
    // result back as runs.
    std::vector<unsigned char> painted(static_cast<size_t>(text_length), 0);
    const auto paint = [&](const std::vector<TextRange> &list, HighlightClass cls) {
        const unsigned char value = static_cast<unsigned char>(cls) + 1;
        for (const TextRange &r : list) {
            const qsizetype end = std::min(r.end, text_length);
            if (r.start < end)
                std::memset(painted.data() + r.start, value, static_cast<size_t>(end - r.start));
        }
    };
    paint(ranges.tag, HighlightClass::tag);
    paint(ranges.attr, HighlightClass::attr);
    paint(ranges.string, HighlightClass::string);
    paint(ranges.comment, HighlightClass::comment);

    std::vector<ColourRun> runs;
    const unsigned char *p = painted.data();
    qsizetype i = 0;
    while (i < text_length) {
        const unsigned char value = p[i];
        qsizetype j = i + 1;
        while (j < text_length && p[j] == value)
            ++j;
        if (value != 0)
            runs.push_back({i, j, static_cast<HighlightClass>(value - 1)});
        i = j;
    }
    return runs;
}

} // namespace pagewright
