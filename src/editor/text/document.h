#pragma once

// The page's text and its undo history, and the one place that tells of
// each change: every part that follows the text watches the document itself
// and hears of each change (each edit of an undo or redo apart) in a fixed
// order, so that every watcher follows the same steps.

#include "text/text_store.h"
#include "text/undo_history.h"

#include <QObject>
#include <QString>
#include <QStringView>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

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

// When a watcher hears of a change. What keeps a state of its own that
// follows the text (the shapes of lines, the colours) hears first, so that
// the views, which repaint from that state, find it current; whoever only
// listens (assistive technology, the find bar, the recovery copies) hears
// last, once the views have followed. Watchers of one order hear in the order
// they began to watch.
enum class WatchOrder { state, view, listener };

class Document : public QObject
{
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
    void replace_all(CountedText text);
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

    // `watcher` hears of every change from now on, in its `order`, for as
    // long as `context` lives. Watching changes nothing of the text.
    using Watcher = std::function<void(const TextChange &change)>;
    void watch(WatchOrder order, const QObject *context, Watcher watcher) const;
    // `watcher` hears, for as long as `context` lives, when an edit, undo,
    // redo or page named is complete: the text and its page are then what
    // they stay until the next one.
    using StepWatcher = std::function<void()>;
    void watch_steps(const QObject *context, StepWatcher watcher) const;

private:
    struct Watch
    {
        WatchOrder order;
        const QObject *context;
        Watcher call;
    };

    void new_history();
    void report(qsizetype from, qsizetype removed, qsizetype added);
    void forget(const QObject *context) const;
    void add(Watch watch) const;
    void stepped();

    mutable std::vector<Watch> watchers_; // in the order they hear
    // Those that began to watch while a change was told, from the next one on.
    mutable std::vector<Watch> joining_;
    mutable int telling_ = 0; // changes being told, one inside another's telling
    mutable std::vector<std::pair<const QObject *, StepWatcher>> step_watchers_;
    TextStore store_;
    std::unique_ptr<UndoHistory> history_;
    qsizetype lines_ = 1; // before the change being reported
    qint64 changes_ = 0;
};

} // namespace pagewright
