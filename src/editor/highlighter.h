#pragma once

#include "editor/gap_text.h"
#include "editor/highlight_scan.h"

#include <QBasicTimer>
#include <QMetaObject>
#include <QObject>
#include <QPlainTextDocumentLayout>
#include <QPointer>
#include <QString>
#include <QTextCharFormat>
#include <QTextLayout>

#include <array>
#include <functional>
#include <utility>
#include <vector>

class QTextBlock;
class QTextDocument;

namespace pagewright {

class Highlighter;

// The editor document's layout. It lays out and repaints only the blocks
// that an edit changed, and lets the highlighter colour what is on screen as
// part of the same edit, so that the first paint after a key already shows
// the new colours.
class ColouringLayout : public QPlainTextDocumentLayout
{
    Q_OBJECT

public:
    explicit ColouringLayout(QTextDocument *document);

    void documentChanged(int from, int removed, int added) override;

private:
    friend class Highlighter;
    Highlighter *highlighter_ = nullptr;
    // Set while the highlighter hands over new colours: those need no layout
    // of their own here, the highlighter repaints what it changed.
    bool colours_only_ = false;
};

// Keeps a document coloured: every block that is drawn carries the colours
// that a colouring of the whole text from scratch gives it. Colouring is
// never an edit: it leaves the undo history, the cursor and the view alone.
//
// After an edit, only the stretch around it is scanned again, and only the
// blocks on screen get their new colours at once. Other blocks whose colours
// changed catch up in small slices while the event loop is idle, and a block
// that has never been shown gets its colours when it is first shown. Small
// documents get all their colours at once.
class Highlighter : public QObject
{
    Q_OBJECT

public:
    explicit Highlighter(QTextDocument *document);
    ~Highlighter() override;

    // The first and last block numbers that the view shows. Without it, all
    // blocks count as shown.
    using ShownBlocks = std::function<std::pair<int, int>()>;
    void set_shown_blocks(ShownBlocks shown) { shown_ = std::move(shown); }

    // Documents of at most this many blocks get every colour at once.
    void set_whole_document_limit(int blocks) { whole_document_limit_ = blocks; }

    // Brings the colours of the shown blocks up to date with the text, and
    // leaves the rest to the idle slices.
    void recolour();
    // The text read whole, as EditorPane::whole_text() gives it, from the
    // highlighter's own copy: a page of millions of characters comes out of
    // it several times faster than out of the document's fragments.
    QString whole_text();
    // How many times recolour() has run: a run that changes no colour leaves
    // no other trace.
    int runs() const { return runs_; }

    // Gives the blocks [first, last] their colours now: the view calls it
    // before it paints them.
    void colour_blocks(int first, int last);

    // One idle slice of work; returns whether more is left.
    bool colour_some();
    // Does all the work left, as the idle slices would.
    void finish();
    bool busy() const { return edited_ || !pending_.empty(); }

    // The format drawn for each class: only the text colour.
    static QTextCharFormat format_of(HighlightClass cls);

signals:
    // Blocks [first, last] that may be on screen got new colours outside an
    // edit, and must be painted again.
    void recoloured(int first, int last);

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    friend class ColouringLayout;
    void document_changed();
    void note_edit(int position, int removed, int added);
    void catch_up_with_edits();
    void add_pending(const TextRange &stretch);
    void remove_pending(qsizetype from, qsizetype to);
    bool is_pending(qsizetype from, qsizetype to) const;
    std::pair<int, int> shown_blocks() const;
    void colour_shown();
    bool recolour_block(const QTextBlock &block, int position);
    void note_recoloured(int number, qsizetype from, qsizetype to);
    void hand_over();
    void schedule();

    QTextDocument *document_;
    QPointer<ColouringLayout> layout_;
    QMetaObject::Connection edits_;
    ShownBlocks shown_;
    int whole_document_limit_ = 400;
    bool in_layout_ = false;
    int runs_ = 0;
    QBasicTimer idle_;

    // The formats as the document stores them. Once a block has carried one,
    // this holds the document's shared copy, which compares equal to what the
    // blocks carry without looking at its properties.
    std::array<QTextCharFormat, 4> formats_;
    std::array<bool, 4> shared_ {};

    // The document's raw text and its scan, as of the last catch-up.
    GapText text_;
    // What whole_text() last gave, kept for its buffer.
    QString whole_text_;
    HighlightScan scan_;
    bool scanned_ = false;
    // The stretch edited since the last catch-up, in today's offsets, and
    // the number of characters added less those removed.
    bool edited_ = false;
    qsizetype edited_from_ = 0;
    qsizetype edited_to_ = 0;
    qsizetype shift_ = 0;

    // Sorted, disjoint stretches whose blocks may carry colours that are no
    // longer right. A marked block outside them carries the right colours.
    std::vector<TextRange> pending_;
    std::vector<TextRange> changed_;
    // Blocks given new colours since they were last handed to the document.
    int changed_first_ = -1;
    int changed_last_ = -1;
    qsizetype changed_from_ = 0;
    qsizetype changed_to_ = 0;

    std::array<std::vector<TextRange>, 4> pieces_; // per class, one block's share
    QList<QTextLayout::FormatRange> wanted_;
};

} // namespace pagewright
