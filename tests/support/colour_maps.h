#pragma once

#include "editor/editor_pane.h"
#include "editor/highlight_scan.h"
#include "editor/highlighter.h"
#include "editor/text_store.h"
#include "regex_reference.h"

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QString>
#include <QWidget>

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

// The colour that `widget` paints at `point`.
inline QColor colour_at(QWidget *widget, QPoint point)
{
    return widget->grab().toImage().pixelColor(point * widget->devicePixelRatioF());
}

} // namespace pagewright::testing
