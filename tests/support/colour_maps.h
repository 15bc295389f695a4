#pragma once

#include "editor/highlight_scan.h"
#include "editor/highlighter.h"
#include "regex_reference.h"

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QString>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QWidget>

namespace pagewright::testing {

inline char letter_of(HighlightClass cls) { return "tasc"[static_cast<int>(cls)]; }

// What the pane draws for one block, one letter a character: t, a, s or c
// for the class whose colour it is drawn in, "." for the plain colour, and
// "?" for a format that sets more than a colour or a colour of no class.
inline QString drawn_line(const QTextBlock &block)
{
    QString line(block.length() - 1, u'.');
    for (const QTextLayout::FormatRange &r : block.layout()->formats()) {
        char letter = '?';
        for (int c = 0; c < 4; ++c) {
            if (r.format == Highlighter::format_of(static_cast<HighlightClass>(c)))
                letter = letter_of(static_cast<HighlightClass>(c));
        }
        // A block whose text shrank may still carry ranges past its end;
        // nothing is drawn there.
        for (int i = r.start; i < r.start + r.length && i < line.size(); ++i)
            line[i] = QLatin1Char(letter);
    }
    return line;
}

// What the pane draws, a line feed for each block's end.
inline QString drawn_map(const QTextDocument &document)
{
    QString map;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        map += drawn_line(block) + u'\n';
    return map;
}

// What a colouring from scratch draws for the whole text `text`: each class
// drawn over the ones configured before it. The ranges come from the
// patterns run by a regular-expression engine, not from the scan that the
// highlighter itself uses.
inline QString expected_map(const QString &text)
{
    QString map(text.size(), u'.');
    const HighlightRanges ranges = regex_scan(text);
    const auto lists = ranges.lists();
    for (size_t c = 0; c < lists.size(); ++c) {
        for (const TextRange &r : *lists[c]) {
            for (qsizetype i = r.start; i < r.end; ++i)
                map[i] = QLatin1Char(letter_of(static_cast<HighlightClass>(c)));
        }
    }
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\n')
            map[i] = u'\n';
    }
    return map;
}

// The colour that `widget` paints at `point`.
inline QColor colour_at(QWidget *widget, QPoint point)
{
    return widget->grab().toImage().pixelColor(point * widget->devicePixelRatioF());
}

} // namespace pagewright::testing
