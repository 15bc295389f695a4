#include "text/document.h"

namespace pagewright {

Document::Document() { new_history(); }

Document::~Document() = default;

void Document::new_history()
{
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
    for (qsizetype i = from; change.one_line && i < from + added; ++i)
        change.one_line = store_.at(i) != u'\n';
    lines_ = store_.line_count();
    ++changes_;
    emit changed(change);
}

void Document::assign(QString text)
{
    const qsizetype removed = store_.size();
    store_.assign(std::move(text));
    new_history();
    report(0, removed, store_.size());
    emit stepped();
}

void Document::edit(qsizetype from, qsizetype removed, QStringView text, EditKind kind)
{
    history_->edit(from, removed, text, kind);
    emit stepped();
}

void Document::replace_all(QString text)
{
    history_->replace_all(std::move(text));
    emit stepped();
}

void Document::set_page(int page)
{
    history_->set_page(page);
    emit stepped();
}

std::optional<qsizetype> Document::undo()
{
    const std::optional<HistoryChange> change = history_->undo();
    if (!change)
        return std::nullopt;
    emit stepped();
    return change->cursor;
}

std::optional<qsizetype> Document::redo()
{
    const std::optional<HistoryChange> change = history_->redo();
    if (!change)
        return std::nullopt;
    emit stepped();
    return change->cursor;
}

} // namespace pagewright
