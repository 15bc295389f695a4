#pragma once

// The undo history of a TextStore. Every change goes through it and is kept
// as (offset, removed text, inserted text), grouped into steps; undo and
// redo take back or make again one step at a time.
//
// Steps follow what QPlainTextEdit does (Qt 6.4, tried key by key):
// - Typed text goes on the step of the text typed just before it when it
//   starts where that ended, however the cursor moved in between ("ab",
//   Left, Right, "c" is one step; "ab", Left, "x" is two). Spaces and tabs
//   do not break it; a paste is typing too.
// - Typing over a selection starts a step (the selection's removal and the
//   text), which the following keys join.
// - A line feed typed is a step of its own, and typing after it starts one.
// - Backspace and Delete with nothing selected join one step while each
//   touches the point where the last one deleted, from either side: "bs bs
//   del del" is one step. Deleting a line feed is a step of its own, as is
//   deleting a selection.
// - Typing after deleting, or deleting after typing, starts a step.
// - Marking the text clean (saving) starts a step, so that undo reaches the
//   saved text exactly.
// - Each text the history reaches belongs to a page, a number its user
//   gives: set_page() names the page of the text as it is now, the edits
//   after it inherit it, and undo and redo bring back the page of the text
//   they reach. Each page has its own clean text.
// - Undo: the cursor goes to the end of the text put back, or where the
//   undone insertion was. Redo: the cursor goes to the end of what the last
//   edit of the step inserted, or where it deleted.
// Where we differ, on purpose: QTextDocument also keeps apart deletions of
// characters that were inserted at different times, and joins an edit after
// an undo with the step before it when nothing was inserted in between;
// both follow from how it stores text, and neither is what one expects.
// Here any undo or redo ends the step. Qt also leaves empty steps behind
// some line feeds; here every step changes the text.

#include "text/text_store.h"

#include <QString>
#include <QStringView>

#include <functional>
#include <optional>
#include <vector>

namespace pagewright {

// How an edit joins the edits before it.
enum class EditKind {
    // A step of its own, or a part of the step that begin_step() opened.
    command,
    // Text typed or pasted at the cursor, over the selection if there is one.
    typing,
    // Backspace or Delete with nothing selected (deleting a selection is a
    // command).
    erasing,
};

// What an undo or redo did: the `removed` units at `from` became the
// `inserted` units there, and the cursor goes to `cursor`.
struct HistoryChange
{
    qsizetype from = 0;
    qsizetype removed = 0;
    qsizetype inserted = 0;
    qsizetype cursor = 0;
};

class UndoHistory
{
public:
    // `store` outlives the history, and every change to it goes through here.
    explicit UndoHistory(TextStore &store);

    // Replaces `removed` units at `from` by `inserted` and records it.
    void edit(
        qsizetype from, qsizetype removed, QStringView inserted, EditKind kind = EditKind::command);
    // Replaces the whole text by `text` as one step (a reset, or a page
    // opened), taking `text` over without copying it.
    void replace_all(QString text);
    void replace_all(CountedText text);

    // Told of every change to the store, each edit of an undo or redo apart:
    // the units [from, from + removed) became `added` units.
    using Watcher = std::function<void(qsizetype from, qsizetype removed, qsizetype added)>;
    void set_watcher(Watcher watcher) { watcher_ = std::move(watcher); }

    // Everything edited between the two calls is one step; the calls nest.
    // An undo or redo in between ends the step, and later edits start another.
    void begin_step();
    void end_step();

    std::optional<HistoryChange> undo();
    std::optional<HistoryChange> redo();
    bool is_undo_available() const { return done_ > 0; }
    bool is_redo_available() const { return done_ < edits_.size(); }

    // The text as it is now is the saved one: is_clean() says whether undo
    // and redo have come back to it. A new history starts clean.
    void mark_clean();
    bool is_clean() const;
    // `page`'s clean text is gone: another page's text took its place on disk.
    void forget_clean(int page);

    // The page of the text as it is now: 0 until set_page() says otherwise.
    int page() const { return done_ == 0 ? first_page_ : edits_[done_ - 1].page; }
    // The text as it is now belongs to `page`. What could be redone is
    // given up, as a new edit would.
    void set_page(int page);

private:
    // Only the text that is not in the store is kept: the removed text while
    // the edit is done, the inserted text once it is undone. The other one is
    // in the store, at `from`, `present` units long.
    struct Edit
    {
        qsizetype from = 0;
        qsizetype present = 0;
        QString away;
        bool starts_step = true;
        int page = 0; // of the text once this edit is done
    };

    // What the step being made may still take in.
    enum class Open { nothing, typing, erasing };

    // Gives up what could be redone, and the clean marks that stood there.
    void drop_redo();
    // Adds a done edit, as the start of a step or as part of the last one.
    void record(qsizetype from, qsizetype present, QString away, bool joins);
    // Changes the store and tells the watcher.
    void change(qsizetype from, qsizetype removed, QStringView inserted);
    // Swaps an edit's present and away texts, as undo and redo both do.
    void swap(Edit &edit);

    TextStore &store_;
    Watcher watcher_;
    std::vector<Edit> edits_;
    std::size_t done_ = 0; // edits_[0, done_) are in the text
    // Per page, done_ when its text was marked clean; a page whose clean
    // text cannot come back has none.
    struct Clean
    {
        int page = 0;
        std::size_t done = 0;
    };
    std::vector<Clean> cleans_ { Clean {} };
    int first_page_ = 0; // of the text before the first edit

    Open open_ = Open::nothing;
    qsizetype point_ = 0; // where typing would go on, or where deleting took place
    int depth_ = 0; // begin_step() calls not yet ended
    bool step_begun_ = false; // begin_step()'s step has its first edit
};

} // namespace pagewright
