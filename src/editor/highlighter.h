#pragma once

#include "editor/highlight_scan.h"
#include "editor/text_store.h"

#include <QColor>
#include <QObject>
#include <QString>

#include <vector>

namespace pagewright {

// The colours of the pane's text, as a colouring of the whole text from
// scratch gives them. Nothing is stored per line: the pane asks for the
// classes of exactly what it paints, and they come from the scan's ranges,
// which follow every edit. Colouring is never an edit: it leaves the undo
// history, the cursor and the view alone.
class Highlighter : public QObject
{
    Q_OBJECT

public:
    // `text` outlives the highlighter; every edit to it is reported through
    // edited() as it is made.
    explicit Highlighter(const TextStore &text);

    // The units [from, from + removed) of the text became `added` units: the
    // scan follows at once. Appends to `changed` the stretches of today's
    // text, besides the edited one, whose colours the edit changed.
    void edited(qsizetype from, qsizetype removed, qsizetype added,
        std::vector<TextRange> *changed = nullptr);

    // Scans the text if it was never scanned; the colours follow every edit
    // without it (the commands' colouring step).
    void recolour();
    // How many times recolour() has run: a run that changes no colour leaves
    // no other trace.
    int runs() const { return runs_; }

    // The class of each unit of [from, to): -1 for plain text, else a
    // HighlightClass. Where classes overlap, the later one is drawn.
    void classes(qsizetype from, qsizetype to, std::vector<signed char> &out);

    // The colour drawn for each class.
    static QColor colour_of(HighlightClass cls);

private:
    void scan_whole(std::vector<TextRange> *changed);

    const TextStore &text_;
    HighlightScan scan_;
    bool scanned_ = false;
    int runs_ = 0;
    std::vector<TextRange> pieces_;
};

} // namespace pagewright
