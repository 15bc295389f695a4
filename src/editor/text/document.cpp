/*
 * Keeps the page's text with an undo history over it, and tells every part that follows the text
 * of each change. The history makes each change to the store and calls report(), which turns it
 * into a TextChange and gives it to the watchers in their order. Each public edit, undo, redo or
 * page setting then calls stepped() for the step watchers. Watchers that join during a telling
 * wait in joining_, and those whose context dies are blanked, then erased once no telling is under
 * way.
 */
#include "text/document.h"

#include <algorithm>

namespace pagewright {

// Every edit, undo and redo goes through history_, so one must exist from the start.
Document::Document() { new_history(); }

Document::~Document() = default;

void Document::new_history()
{
    // A fresh history over the same store, without steps; each change it makes reaches the
    // watchers through report().
    history_ = std::make_unique<UndoHistory>(store_);
    history_->set_watcher([this](qsizetype from, qsizetype removed, qsizetype added) {
        report(from, removed, added);
    });
}

void Document::report(qsizetype from, qsizetype removed, qsizetype added)
{
    TextChange change { from, removed, added, store_.line_of(from), false };
    // As many lines as before and no line feed put in: none was taken out.
    change.one_line = store_.line_count() == lines_;
    // Joining two lines and splitting another in one change keeps the count but puts in a line
    // feed, so it is not one line.
    for (qsizetype i = from; change.one_line && i < from + added; ++i)
        change.one_line = store_.at(i) != u'\n';
    // Set before anyone hears, so that a change made from inside a watcher compares with this
    // change's result.
    lines_ = store_.line_count();
    ++changes_;
    // A watcher that goes while the others hear is passed over, and taken
    // out after; one that begins to watch hears from the next change on.
    ++telling_;
    // The list keeps its length while telling_ is above zero: joiners go to joining_ and forgotten
    // watches are only blanked.
    for (std::size_t i = 0; i < watchers_.size(); ++i) {
        if (watchers_[i].context)
            watchers_[i].call(change);
    }
    // Only the outermost telling tidies up; a telling nested inside another leaves that to it.
    if (--telling_ > 0)
        return;
    watchers_.erase(std::remove_if(watchers_.begin(), watchers_.end(),
                        [](const Watch &w) { return !w.context; }),
        watchers_.end());
    std::vector<Watch> joining;
    joining.swap(joining_);
    for (Watch &w : joining) {
        if (w.context)
            add(std::move(w));
    }
}

void Document::watch(WatchOrder order, const QObject *context, Watcher watcher) const
{
    const auto same = [context](const Watch &w) { return w.context == context; };
    const bool known = std::any_of(watchers_.begin(), watchers_.end(), same)
        || std::any_of(joining_.begin(), joining_.end(), same);
    // One destroyed connection per context, which forget() answers for all its watches at once.
    if (!known)
        connect(context, &QObject::destroyed, this, [this, context] { forget(context); });
    Watch watch { order, context, std::move(watcher) };
    if (telling_)
        joining_.push_back(std::move(watch));
    else
        add(std::move(watch));
}

void Document::add(Watch watch) const
{
    // After every watch of the same or an earlier order; a new view watch goes before the first
    // listener.
    const auto after = std::find_if(watchers_.begin(), watchers_.end(),
        [&watch](const Watch &w) { return w.order > watch.order; });
    watchers_.insert(after, std::move(watch));
}

void Document::watch_steps(const QObject *context, StepWatcher watcher) const
{
    step_watchers_.emplace_back(context, std::move(watcher));
    connect(context, &QObject::destroyed, this, [this, context] {
        step_watchers_.erase(std::remove_if(step_watchers_.begin(), step_watchers_.end(),
                                 [context](const auto &w) { return w.first == context; }),
            step_watchers_.end());
    });
}

void Document::stepped()
{
    // A copy: a watcher may begin or stop watching as it hears.
    const auto watchers = step_watchers_;
    for (const auto &w : watchers)
        w.second();
}

void Document::forget(const QObject *context) const
{
    // Blanked, not erased, so that a telling under way keeps its places; report() passes over
    // them.
    for (std::vector<Watch> *list : { &watchers_, &joining_ }) {
        for (Watch &w : *list) {
            if (w.context == context) {
                w.context = nullptr;
                w.call = nullptr;
            }
        }
    }
    if (telling_ == 0)
        watchers_.erase(std::remove_if(watchers_.begin(), watchers_.end(),
                            [](const Watch &w) { return !w.context; }),
            watchers_.end());
}

void Document::assign(QString text)
{
    // The old size, taken before the store takes the new text, so the change reads as all of it
    // replaced.
    const qsizetype removed = store_.size();
    store_.assign(std::move(text));
    new_history();
    report(0, removed, store_.size());
    stepped();
}

void Document::edit(qsizetype from, qsizetype removed, QStringView text, EditKind kind)
{
    history_->edit(from, removed, text, kind);
    stepped();
}

void Document::replace_all(QString text)
{
    history_->replace_all(std::move(text));
    stepped();
}

void Document::replace_all(CountedText text)
{
    history_->replace_all(std::move(text));
    stepped();
}

void Document::set_page(int page)
{
    history_->set_page(page);
    stepped();
}

std::optional<qsizetype> Document::undo()
{
    // With nothing to undo, no step is told.
    const std::optional<HistoryChange> change = history_->undo();
    if (!change)
        return std::nullopt;
    stepped();
    return change->cursor;
}

std::optional<qsizetype> Document::redo()
{
    const std::optional<HistoryChange> change = history_->redo();
    if (!change)
        return std::nullopt;
    stepped();
    return change->cursor;
}

} // namespace pagewright
