#pragma once

#include "editor/highlight_scan.h"

#include <QMetaObject>
#include <QString>
#include <QTextCharFormat>
#include <QTextLayout>

#include <array>
#include <vector>

class QTextBlock;
class QTextDocument;

namespace pagewright {

// Applies the colouring of the whole text to a document's layout. Colouring
// is never an edit: it leaves the undo history, the cursor and the view alone.
class Highlighter
{
public:
    explicit Highlighter(QTextDocument *document);
    ~Highlighter();
    Highlighter(const Highlighter &) = delete;
    Highlighter &operator=(const Highlighter &) = delete;

    // Gives every block the colours that a colouring of the whole text from
    // scratch gives it. Only the stretch around the edits since the last run
    // is searched again, and only blocks whose colours change get new formats
    // and are laid out again.
    void recolour();

    // The format drawn for each class: only the text colour.
    static QTextCharFormat format_of(HighlightClass cls);

private:
    void note_edit(int position, int removed, int added);
    bool catch_up_with_edits();
    bool recolour_block(const QTextBlock &block, int position);

    QTextDocument *document_;
    QMetaObject::Connection edits_;
    // The formats as the document stores them. Once a block has carried one,
    // this holds the document's shared copy, which compares equal to what the
    // blocks carry without looking at its properties.
    std::array<QTextCharFormat, 4> formats_;
    std::array<bool, 4> shared_ {};

    // The document's raw text and its scan as of the last run, whose colours
    // the blocks carry.
    QString text_;
    HighlightScan scan_;
    bool scanned_ = false;
    // The stretch edited since the last run, in today's offsets, and the
    // number of characters added less those removed.
    bool edited_ = false;
    qsizetype edited_from_ = 0;
    qsizetype edited_to_ = 0;
    qsizetype shift_ = 0;

    // The stretches whose blocks may need new colours: where the ranges
    // changed, and `unsure_`, where the text changed, whose blocks may carry
    // anything.
    std::vector<TextRange> stale_;
    TextRange unsure_;
    std::array<size_t, 4> next_range_ {}; // per class, while walking the blocks
    std::array<std::vector<TextRange>, 4> pieces_; // per class, one block's share
    QList<QTextLayout::FormatRange> wanted_;
};

} // namespace pagewright
