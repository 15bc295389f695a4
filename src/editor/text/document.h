#pragma once

// The page's text and its undo history, and the one place that tells the
// view of each change: one signal per change to the text, each edit of an
// undo or redo apart, so that every watcher follows the same steps.

#include "text/text_store.h"
#include "text/undo_history.h"

#include <QObject>
#include <QString>
#include <QStringView>

#include <memory>
#include <optional>

namespace pagewright {

// The units [from, from + removed) became `added` units.
struct TextChange
{
    Offset from = 0;
    qsizetype removed = 0;
    qsizetype added = 0;
    Line line = 0; // the line of `from`
    bool one_line = false; // no line came or went
};

class Document : public QObject
{
    Q_OBJECT

public:
    Document();
    ~Document() override;

    const TextStore &store() const { return store_; }

    // A fresh start with `text`, and a history without steps.
    void assign(QString text);
    // Replaces [from, from + removed) by `text` through the history.
    void edit(qsizetype from, qsizetype removed, QStringView text, EditKind kind);
    // The whole text becomes `text`, as one step.
    void replace_all(QString text);
    // Where the cursor goes after the step, when there was one.
    std::optional<qsizetype> undo();
    std::optional<qsizetype> redo();

    bool is_undo_available() const { return history_->is_undo_available(); }
    bool is_redo_available() const { return history_->is_redo_available(); }
    bool is_clean() const { return history_->is_clean(); }
    void mark_clean() { history_->mark_clean(); }
    void forget_clean(int page) { history_->forget_clean(page); }
    // The page the text as it is now belongs to (see UndoHistory::set_page).
    int page() const { return history_->page(); }
    void set_page(int page);

    // How many changes the text has taken, undo and redo included.
    qint64 change_count() const { return changes_; }

signals:
    void changed(const TextChange &change);
    // An edit, undo, redo or page named is complete: the text and its page
    // are what they will be until the next one.
    void stepped();

private:
    void new_history();
    void report(qsizetype from, qsizetype removed, qsizetype added);

    TextStore store_;
    std::unique_ptr<UndoHistory> history_;
    qsizetype lines_ = 1; // before the change being reported
    qint64 changes_ = 0;
};

} // namespace pagewright
