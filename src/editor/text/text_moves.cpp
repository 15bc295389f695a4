#include "text/text_moves.h"

#include <QChar>
#include <QString>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace pagewright {

namespace {

bool is_space(char16_t c) { return QChar::isSpace(c); }

// How far around an offset a character boundary is looked for: no cluster
// that a text field treats as one character is longer than this.
constexpr qsizetype cluster_window = 32;

struct LineSpan
{
    qsizetype start;
    qsizetype end; // the line feed, or the end of the text
};

LineSpan line_around(const TextStore &text, qsizetype offset)
{
    const qsizetype line = text.line_of(offset);
    const qsizetype start = text.line_start(line);
    return { start, start + text.line_length(line) };
}

// The grapheme boundary after or before `offset`, looked for in a stretch
// of its line around it, so that a cluster cut by the stretch's edge is not
// taken for a whole one.
qsizetype grapheme_step(const TextStore &text, const LineSpan &line, qsizetype offset, bool forward)
{
    const qsizetype from = std::max(line.start, offset - cluster_window);
    const qsizetype to = std::min(line.end, offset + cluster_window);
    const QString held = text.text(from, to - from);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, held);
    finder.setPosition(offset - from);
    const qsizetype found = forward ? finder.toNextBoundary() : finder.toPreviousBoundary();
    if (found < 0)
        return forward ? to : from;
    return from + found;
}

// The end of the run that starts at `p`: of separators, or of other
// characters that are not spaces.
qsizetype end_of_run(const TextStore &text, qsizetype p, qsizetype end)
{
    const auto at = [&](qsizetype i) { return text.at(i).unicode(); };
    if (p < end && is_word_separator(at(p))) {
        while (p < end && is_word_separator(at(p)))
            ++p;
    } else {
        while (p < end && !is_space(at(p)) && !is_word_separator(at(p)))
            ++p;
    }
    return p;
}

} // namespace

bool is_word_separator(char16_t c)
{
    switch (c) {
    case u'.':
    case u',':
    case u'?':
    case u'!':
    case u'@':
    case u'#':
    case u'$':
    case u':':
    case u';':
    case u'-':
    case u'<':
    case u'>':
    case u'[':
    case u']':
    case u'(':
    case u')':
    case u'{':
    case u'}':
    case u'=':
    case u'/':
    case u'+':
    case u'%':
    case u'&':
    case u'^':
    case u'*':
    case u'\'':
    case u'"':
    case u'`':
    case u'~':
    case u'|':
    case u'\\':
        return true;
    default:
        return false;
    }
}

qsizetype next_character(const TextStore &text, qsizetype offset)
{
    if (offset >= text.size())
        return text.size();
    const LineSpan line = line_around(text, offset);
    if (offset >= line.end)
        return offset + 1; // over the line feed
    // An Ascii character before another Ascii character is a cluster of its
    // own; this keeps the arrow keys off the boundary finder.
    const char16_t c = text.at(offset).unicode();
    if (c < 0x80 && (offset + 1 >= line.end || text.at(offset + 1).unicode() < 0x80))
        return offset + 1;
    return grapheme_step(text, line, offset, true);
}

qsizetype previous_character(const TextStore &text, qsizetype offset)
{
    if (offset <= 0)
        return 0;
    const LineSpan line = line_around(text, offset);
    if (offset <= line.start)
        return offset - 1; // back over the line feed
    const char16_t c = text.at(offset - 1).unicode();
    if (c < 0x80 && (offset - 1 <= line.start || text.at(offset - 2).unicode() < 0x80)
        && (offset >= line.end || text.at(offset).unicode() < 0x80))
        return offset - 1;
    return grapheme_step(text, line, offset, false);
}

qsizetype previous_code_point(const TextStore &text, qsizetype offset)
{
    if (offset <= 0)
        return 0;
    if (offset >= 2 && QChar::isLowSurrogate(text.at(offset - 1).unicode())
        && QChar::isHighSurrogate(text.at(offset - 2).unicode()))
        return offset - 2;
    return offset - 1;
}

qsizetype next_word(const TextStore &text, qsizetype offset)
{
    if (offset >= text.size())
        return text.size();
    const LineSpan line = line_around(text, offset);
    if (offset >= line.end)
        return offset + 1;
    qsizetype p = end_of_run(text, offset, line.end);
    while (p < line.end && is_space(text.at(p).unicode()))
        ++p;
    return p;
}

qsizetype previous_word(const TextStore &text, qsizetype offset)
{
    if (offset <= 0)
        return 0;
    const LineSpan line = line_around(text, offset);
    if (offset <= line.start)
        return offset - 1;
    qsizetype p = offset;
    const auto at = [&](qsizetype i) { return text.at(i).unicode(); };
    while (p > line.start && is_space(at(p - 1)))
        --p;
    if (p > line.start && is_word_separator(at(p - 1))) {
        while (p > line.start && is_word_separator(at(p - 1)))
            --p;
    } else {
        while (p > line.start && !is_space(at(p - 1)) && !is_word_separator(at(p - 1)))
            --p;
    }
    return p;
}

std::pair<qsizetype, qsizetype> word_at(const TextStore &text, qsizetype offset)
{
    offset = std::clamp<qsizetype>(offset, 0, text.size());
    const LineSpan line = line_around(text, offset);
    // The word that starts at the offset wins over the one that ends there.
    qsizetype start = offset < line.end ? previous_word(text, offset + 1) : offset;
    start = std::max(start, line.start);
    return { start, end_of_run(text, start, line.end) };
}

} // namespace pagewright
