#pragma once

#include "editor/highlight_scan.h"

#include <QTextCharFormat>

#include <array>

class QTextDocument;

namespace pagewright {

// Applies the colouring of the whole text to a document's layout. Colouring
// is never an edit: it leaves the undo history, the cursor and the view alone.
class Highlighter
{
public:
    explicit Highlighter(QTextDocument *document);

    // Colours the whole text from scratch. Blocks that already carry exactly
    // their new colours are left alone, so only lines whose colours changed
    // are laid out again.
    void recolour();

    // The format drawn for each class: only the text colour.
    static QTextCharFormat format_of(HighlightClass cls);

private:
    QTextDocument *document_;
    // The formats as the document stores them. Once a block has carried one,
    // this holds the document's shared copy, which compares equal to what the
    // blocks carry without looking at its properties.
    std::array<QTextCharFormat, 4> formats_;
};

} // namespace pagewright
