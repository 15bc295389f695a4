#pragma once

// The colours of the text, kept as the text is edited, for the view to ask
// for as it paints.

#include "syntax/highlight_scan.h"
#include "text/document.h"
#include "text/text_store.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <vector>

namespace pagewright {

// The colours of the pane's text, as a colouring of the whole text from
// scratch gives them. Nothing is stored per line: the pane asks for the
// classes of exactly what it paints, and they come from the scan's ranges,
// which follow every edit. A new text is scanned from its start a stretch
// per turn of the event loop, and at once as far as the colours asked for
// need it. Colouring is never an edit: it leaves the undo history, the
// cursor and the view alone.
class Highlighter : public QObject
{
    Q_OBJECT

public:
    // `text` outlives the highlighter; every edit to it is reported through
    // edited() as it is made.
    explicit Highlighter(const TextStore &text);
    // Follows every change to `document` as it is made, and tells
    // recoloured() of the other stretches whose colours it changed.
    explicit Highlighter(const Document &document);

    // The units [from, from + removed) of the text became `added` units: the
    // scan follows at once. Appends to `changed` the stretches of today's
    // text, besides the edited one, whose colours the edit changed.
    void edited(qsizetype from, qsizetype removed, qsizetype added,
        std::vector<TextRange> *changed = nullptr);

    // Colours the whole text from scratch, and tells recoloured() so; the
    // colours follow every edit without it.
    void recolour();

    // The class of each unit of [from, to): -1 for plain text, else a
    // HighlightClass. Where classes overlap, the later one is drawn.
    void classes(qsizetype from, qsizetype to, std::vector<signed char> &out);

signals:
    // Besides the stretch a change to the followed document edited, the
    // units [from, to) changed colour.
    void recoloured(qsizetype from, qsizetype to);

private:
    void scan_whole(std::vector<TextRange> *changed);
    // Scans on to `upto` at least.
    void scan_on(qsizetype upto);
    // How far the colours are those of the whole text.
    qsizetype settled() const;
    void scan_later();

    const TextStore &text_;
    HighlightScan scan_;
    bool scanned_ = false;
    // The scan is that of the text's first `scanned_upto_` units, as if
    // they were all of it.
    qsizetype scanned_upto_ = 0;
    QTimer more_;
    std::vector<TextRange> pieces_;
};

} // namespace pagewright
