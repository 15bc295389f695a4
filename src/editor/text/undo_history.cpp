#include "text/undo_history.h"

#include <QScopeGuard>
#include <QtGlobal>

#include <algorithm>
#include <limits>

namespace pagewright {

namespace {

bool has_line_feed(QStringView text) { return text.contains(u'\n'); }

// The one stretch that a run of edits changed: whatever they did, the text
// before `from` and the text after the last removed unit stayed as they were.
class ChangeSpan
{
public:
    explicit ChangeSpan(qsizetype size_before)
        : size_before_(size_before)
    {
    }

    // An edit that left `inserted` units at `from`, the text then `size` long.
    void add(qsizetype from, qsizetype inserted, qsizetype size)
    {
        same_before_ = std::min(same_before_, from);
        same_after_ = std::min(same_after_, size - from - inserted);
    }

    HistoryChange change(qsizetype size, qsizetype cursor) const
    {
        return { same_before_, size_before_ - same_before_ - same_after_,
            size - same_before_ - same_after_, cursor };
    }

private:
    qsizetype size_before_;
    qsizetype same_before_ = std::numeric_limits<qsizetype>::max();
    qsizetype same_after_ = std::numeric_limits<qsizetype>::max();
};

} // namespace

UndoHistory::UndoHistory(TextStore &store)
    : store_(store)
{
}

void UndoHistory::edit(qsizetype from, qsizetype removed, QStringView inserted, EditKind kind)
{
    Q_ASSERT(from >= 0 && from <= store_.size());
    Q_ASSERT(removed >= 0 && removed <= store_.size() - from);
    from = std::clamp<qsizetype>(from, 0, store_.size());
    removed = std::clamp<qsizetype>(removed, 0, store_.size() - from);
    if (removed == 0 && inserted.isEmpty())
        return;
    const qsizetype count = inserted.size();
    QString gone = store_.text(from, removed);
    // A line feed typed ends the typing, one deleted ends the deleting.
    const bool typed_line_feed = has_line_feed(inserted);
    const bool erased_line_feed = has_line_feed(gone);

    // Typing on, or deleting on, joins the edit made just before.
    if (kind == EditKind::typing && open_ == Open::typing && removed == 0 && from == point_
        && !typed_line_feed) {
        change(from, 0, inserted);
        edits_[done_ - 1].present += count;
        point_ += count;
        return;
    }
    if (kind == EditKind::erasing && open_ == Open::erasing && count == 0 && !erased_line_feed
        && (from == point_ || from + removed == point_)) {
        change(from, removed, {});
        Edit &last = edits_[done_ - 1];
        if (from == point_) {
            last.away += gone;
        } else {
            last.from = from;
            last.away.prepend(gone);
            point_ = from;
        }
        return;
    }

    change(from, removed, inserted);
    record(from, count, std::move(gone), depth_ > 0 && step_begun_);
    open_ = Open::nothing;
    if (depth_ > 0) {
        step_begun_ = true;
    } else if (kind == EditKind::typing && count > 0 && !typed_line_feed) {
        open_ = Open::typing;
        point_ = from + count;
    } else if (kind == EditKind::erasing && count == 0 && !erased_line_feed) {
        open_ = Open::erasing;
        point_ = from;
    }
}

void UndoHistory::change(qsizetype from, qsizetype removed, QStringView inserted)
{
    store_.replace(from, removed, inserted);
    if (watcher_)
        watcher_(from, removed, inserted.size());
}

void UndoHistory::replace_all(QString text)
{
    CountedText uncounted;
    uncounted.text = std::move(text);
    replace_all(std::move(uncounted));
}

void UndoHistory::replace_all(CountedText text)
{
    const auto counted = [&text] { return text.lines.count() > 1 || text.text.isEmpty(); };
    // Counted here, after the old text's index has gone, unless it was
    // counted ahead (a text of one line is read again: that is cheap).
    begin_step();
    // Ended however it is left: an allocation may fail on the way.
    const auto end = qScopeGuard([this] { end_step(); });
    if (store_.size() > 0) {
        // The old text goes to the history as it is, without a copy.
        const qsizetype removed = store_.size();
        record(0, 0, store_.release(), step_begun_);
        step_begun_ = true;
        if (watcher_)
            watcher_(0, removed, 0);
    }
    if (!text.text.isEmpty()) {
        const qsizetype count = text.text.size();
        if (counted())
            store_.assign(std::move(text));
        else
            store_.assign(std::move(text.text));
        record(0, count, QString(), step_begun_);
        step_begun_ = true;
        if (watcher_)
            watcher_(0, 0, count);
    }
}

void UndoHistory::drop_redo()
{
    edits_.erase(edits_.begin() + static_cast<std::ptrdiff_t>(done_), edits_.end());
    cleans_.erase(std::remove_if(cleans_.begin(), cleans_.end(),
                      [this](const Clean &clean) { return clean.done > done_; }),
        cleans_.end());
}

void UndoHistory::record(qsizetype from, qsizetype present, QString away, bool joins)
{
    // A new edit takes the place of what could have been redone.
    const int now = page();
    drop_redo();
    edits_.push_back(Edit { from, present, std::move(away), !joins, now });
    ++done_;
}

void UndoHistory::set_page(int page)
{
    drop_redo();
    if (done_ == 0)
        first_page_ = page;
    else
        edits_[done_ - 1].page = page;
    open_ = Open::nothing;
}

void UndoHistory::begin_step()
{
    if (depth_++ == 0) {
        step_begun_ = false;
        open_ = Open::nothing;
    }
}

void UndoHistory::end_step()
{
    Q_ASSERT(depth_ > 0);
    if (depth_ > 0 && --depth_ == 0)
        step_begun_ = false;
}

void UndoHistory::swap(Edit &edit)
{
    if (edit.from == 0 && edit.present == store_.size()) {
        // The whole text (a page opened, a Replace All) changes places with
        // the kept one, neither of them copied.
        QString here = store_.release();
        store_.assign(std::move(edit.away));
        edit.present = store_.size();
        edit.away = std::move(here);
        if (watcher_)
            watcher_(0, edit.away.size(), edit.present);
        return;
    }
    QString here = store_.text(edit.from, edit.present);
    change(edit.from, edit.present, edit.away);
    edit.present = edit.away.size();
    edit.away = std::move(here);
}

std::optional<HistoryChange> UndoHistory::undo()
{
    if (done_ == 0)
        return std::nullopt;
    open_ = Open::nothing;
    step_begun_ = false;
    std::size_t first = done_ - 1;
    while (!edits_[first].starts_step)
        --first;
    ChangeSpan span(store_.size());
    for (std::size_t i = done_; i-- > first;) {
        swap(edits_[i]);
        span.add(edits_[i].from, edits_[i].present, store_.size());
    }
    done_ = first;
    const Edit &earliest = edits_[first];
    return span.change(store_.size(), earliest.from + earliest.present);
}

std::optional<HistoryChange> UndoHistory::redo()
{
    if (done_ == edits_.size())
        return std::nullopt;
    open_ = Open::nothing;
    step_begun_ = false;
    ChangeSpan span(store_.size());
    do {
        swap(edits_[done_]);
        span.add(edits_[done_].from, edits_[done_].present, store_.size());
        ++done_;
    } while (done_ < edits_.size() && !edits_[done_].starts_step);
    const Edit &latest = edits_[done_ - 1];
    return span.change(store_.size(), latest.from + latest.present);
}

void UndoHistory::mark_clean()
{
    forget_clean(page());
    cleans_.push_back(Clean { page(), done_ });
    open_ = Open::nothing;
}

bool UndoHistory::is_clean() const
{
    const int now = page();
    return std::any_of(cleans_.begin(), cleans_.end(),
        [&](const Clean &clean) { return clean.page == now && clean.done == done_; });
}

void UndoHistory::forget_clean(int page)
{
    cleans_.erase(std::remove_if(cleans_.begin(), cleans_.end(),
                      [page](const Clean &clean) { return clean.page == page; }),
        cleans_.end());
}

} // namespace pagewright
