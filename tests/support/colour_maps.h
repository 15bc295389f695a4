#pragma once

#include "regex_reference.h"
#include "syntax/highlight_scan.h"
#include "syntax/highlighter.h"
#include "text/text_store.h"
#include "view/editor_pane.h"

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <array>
#include <cstdlib>
#include <vector>

namespace pagewright::testing {

inline char letter_of(HighlightClass cls) { return "tasc"[static_cast<int>(cls)]; }

// The letter of a class as the highlighter and the pane give it: -1 plain,
// -2 selected.
inline char16_t letter_of(int cls)
{
    if (cls == -2)
        return u'#';
    if (cls < 0)
        return u'.';
    if (cls > 3)
        return u'?';
    return char16_t(letter_of(static_cast<HighlightClass>(cls)));
}

// The colours the highlighter gives `text` followed by the one line feed
// that the pane adds when it reads it whole: one letter a unit, t, a, s or c
// for a class, "." for plain, and the line feeds kept, so that it compares
// directly with expected_map().
inline QString coloured_map(const TextStore &text, Highlighter &highlighter)
{
    std::vector<signed char> classes;
    highlighter.classes(0, text.size(), classes);
    QString map(text.size() + 1, u'\n');
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) != u'\n')
            map[i] = letter_of(int(classes[std::size_t(i)]));
    }
    return map;
}

// The same for the pane's whole text.
inline QString coloured_map(const EditorPane &pane, Highlighter &highlighter)
{
    return coloured_map(pane.store(), highlighter);
}

// What the pane's last paint drew, over its whole text read whole: the
// letter of the colour each painted unit was drawn in, "#" for selected
// text, and "-" for the units it did not paint.
inline QString painted_map(const EditorPane &pane)
{
    QString map(pane.store().size() + 1, u'-');
    for (const EditorPane::PaintedRun &r : pane.painted()) {
        for (qsizetype i = std::max<qsizetype>(r.from, 0); i < r.to && i < map.size(); ++i)
            map[i] = letter_of(r.cls);
    }
    return map;
}

// The first unit that `painted` shows in another colour than `expected`
// gives it, or -1. Units not painted, and selected ones, whose colour says
// nothing of the class, are skipped.
inline qsizetype first_wrong_paint(const QString &painted, const QString &expected)
{
    for (qsizetype i = 0; i < painted.size(); ++i) {
        if (painted[i] == u'-' || painted[i] == u'#')
            continue;
        if (i >= expected.size() || painted[i] != expected[i])
            return i;
    }
    return -1;
}

// How many units `painted` shows.
inline qsizetype painted_units(const QString &painted)
{
    return painted.size() - painted.count(u'-');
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

// The colours a user sees: the pane's text colour, then each class's, by
// its letter in the maps above.
inline QColor shown_colour(QChar letter)
{
    switch (letter.unicode()) {
    case u't':
        return QColor(0x56, 0x9c, 0xd6);
    case u'a':
        return QColor(0x9c, 0xdc, 0xfe);
    case u's':
        return QColor(0xce, 0x91, 0x78);
    case u'c':
        return QColor(0x6a, 0x99, 0x55);
    default:
        return QColor(0xd4, 0xd4, 0xd4);
    }
}

// Grabs the pane as it is shown and reads the colour of the glyphs' pixels
// in each stretch of its last paint, against the colouring of the whole
// text from scratch. Says where the first stretch shows a wrong colour, or
// gives an empty text; `checked` gets how many stretches on lines shown
// whole held visible characters.
// A glyph's edges blend into the background, so only the pixels that come
// close to one of the five text colours tell its colour; a stretch of two
// or more visible characters must show some of its own colour and none of
// another. A pixel column at each end is left out for glyphs that reach
// over into the next stretch. Only for left-to-right text.
inline QString wrong_shown_colours(EditorPane &pane, int *checked = nullptr)
{
    const QImage image = pane.viewport()->grab().toImage();
    const qreal ratio = image.devicePixelRatio();
    const QString text = pane.whole_text();
    const QString expected = expected_map(text);
    const QString letters = QStringLiteral(".tasc");
    const auto nearest = [&](QColor pixel) -> qsizetype {
        for (qsizetype i = 0; i < letters.size(); ++i) {
            const QColor c = shown_colour(letters[i]);
            if (std::abs(pixel.red() - c.red()) <= 12 && std::abs(pixel.green() - c.green()) <= 12
                && std::abs(pixel.blue() - c.blue()) <= 12)
                return i;
        }
        return -1;
    };
    if (checked)
        *checked = 0;
    for (const EditorPane::PaintedRun &run : pane.painted()) {
        if (letter_of(run.cls) == u'#')
            continue; // selected: drawn in the selection's colours
        qsizetype from = run.from;
        while (from < run.to) {
            // One stretch of one expected colour on one line.
            qsizetype to = from + 1;
            while (to < run.to && expected[to] == expected[from] && text[to] != u'\n')
                ++to;
            const QChar letter = expected[from];
            qsizetype visible = 0;
            for (qsizetype i = from; i < to; ++i)
                visible += !text[i].isSpace();
            const QRect a = pane.cursor_rect(from);
            const QRect b = pane.cursor_rect(to);
            const QRect box = QRect(QPoint(std::min(a.left(), b.left()) + 1, a.top()),
                QPoint(std::max(a.left(), b.left()) - 2, a.bottom()))
                                  .intersected(pane.viewport()->rect());
            std::array<int, 5> seen {};
            for (int y = box.top(); y <= box.bottom(); ++y) {
                for (int x = box.left(); x <= box.right(); ++x) {
                    const qsizetype i = nearest(image.pixelColor(QPoint(x, y) * ratio));
                    if (i >= 0)
                        ++seen[std::size_t(i)];
                }
            }
            const qsizetype want = letters.indexOf(letter == u'\n' ? u'.' : letter);
            int others = 0;
            for (std::size_t i = 0; i < seen.size(); ++i)
                others += i == std::size_t(want) ? 0 : seen[i];
            // A line cut off at the bottom of the view may show no full pixel.
            const bool whole = box.width() > 0 && box.height() == a.height();
            if (others > 0 || (visible >= 2 && whole && seen[std::size_t(want)] == 0)) {
                QStringList counts;
                for (std::size_t i = 0; i < seen.size(); ++i)
                    counts << QStringLiteral("%1 %2").arg(letters[qsizetype(i)]).arg(seen[i]);
                return QStringLiteral("units %1 to %2 (\"%3\", '%4'): pixels %5")
                    .arg(from)
                    .arg(to)
                    .arg(text.mid(from, to - from), letter)
                    .arg(counts.join(QStringLiteral(", ")));
            }
            if (checked && visible > 0 && whole)
                ++*checked;
            from = to;
        }
    }
    return {};
}

// The colour that `widget` paints at `point`.
inline QColor colour_at(QWidget *widget, QPoint point)
{
    return widget->grab().toImage().pixelColor(point * widget->devicePixelRatioF());
}

} // namespace pagewright::testing
