// The find bar's replacing: the selected match, and Replace All, sized
// before it is made: of a plain pattern a slice per turn of the event loop,
// of a regular expression on a thread of its own, taken when it is done.

#include "find/count_text.h"
#include "find/find_bar.h"
#include "search/replace_plan.h"
#include "search/search_threads.h"
#include "view/editor_pane.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMetaObject>
#include <QPointer>

#include <algorithm>
#include <memory>
#include <system_error>
#include <thread>

namespace pagewright {

TextMatch FindBar::selected_match()
{
    if (!pane_->has_selection() || !pattern_.is_usable())
        return {};
    const qsizetype from = pane_->selection_start();
    const qsizetype to = pane_->selection_end();
    TextMatch m;
    if (pattern_.is_regular_expression()) {
        if (pattern_.next(pane_->store().flat_view(), from, m) != SearchStatus::found)
            return {};
    } else {
        m = pattern_.next_plain(pane_->store().view(), from);
    }
    return m.from == from && m.to == to ? m : TextMatch();
}

void FindBar::replace_this()
{
    guarded([this] { replace_this_now(); });
}

void FindBar::replace_this_now()
{
    if (!pattern_.is_usable())
        return;
    message_.clear();
    const TextMatch m = selected_match();
    if (!m.found()) {
        find_next();
        return;
    }
    const QString with = pattern_.is_regular_expression()
        ? pattern_.replacement(pane_->store().flat_view(), m, replace_field_->text())
        : replace_field_->text();
    pane_->replace_selection(with);
    emit text_replaced();
    go(m.from + with.size(), true);
}

void FindBar::replace_every_match()
{
    guarded([this] { replace_every_match_now(); });
}

void FindBar::replace_every_match_now()
{
    if (!pattern_.is_usable())
        return;
    const QString with = replace_field_->text();
    const TextStore &store = pane_->store();
    const bool in_selection = in_selection_->isChecked();
    const qsizetype from = in_selection ? std::clamp<qsizetype>(scope_from_, 0, store.size()) : 0;
    const qsizetype to
        = in_selection ? std::clamp<qsizetype>(scope_to_, from, store.size()) : store.size();
    replace_in_ = { from, to };
    replace_selection_ = in_selection;
    message_.clear();
    too_complex_ = false;
    if (pattern_.is_regular_expression()) {
        // An expression may backtrack for as long as PCRE2 lets it: the
        // worker finds the replacements on its copy while the window goes on
        // answering, and they are taken only if the text was not edited
        // meanwhile.
        searches_->replace(store.gate(), store.gate()->edits(), pattern_, with, from, to);
        update_status();
        return;
    }
    stop_sliced_replace();
    sliced_ = std::make_unique<SlicedReplace>();
    sliced_->with = with;
    // A stretch of one slice or less is replaced at once.
    if (to - from <= slice_units) {
        while (sliced_)
            replace_slice();
        return;
    }
    update_status();
    replace_slice_.start();
}

void FindBar::stop_sliced_replace()
{
    counting_lines_ = 0;
    sliced_.reset();
    replace_slice_.stop();
}

void FindBar::replace_slice()
{
    if (!sliced_)
        return;
    SlicedReplace &job = *sliced_;
    const qsizetype from = replace_in_.first;
    const TextView stretch = pane_->store().view(from, replace_in_.second - from);
    const qsizetype upto = std::min(stretch.size, job.at + slice_units);
    const qsizetype n = pattern_.text().size();
    qsizetype last_end = -1;
    if (!job.writing) {
        pattern_.each_plain(stretch, job.at, upto, [&](TextMatch m) {
            ++job.count;
            last_end = m.to;
            return true;
        });
    } else if (!job.found.pieces.empty()) {
        char16_t *out = reinterpret_cast<char16_t *>(job.out.data());
        const std::vector<Replacements::Piece> &pieces = job.found.pieces;
        // An empty match may stand at the very end: the last slice takes it.
        const bool last = upto == stretch.size;
        for (; job.piece < pieces.size() && (pieces[job.piece].from < upto || last); ++job.piece) {
            const Replacements::Piece &piece = pieces[job.piece];
            stretch.copy(job.copied, piece.from, out + job.written);
            job.written += piece.from - job.copied;
            std::copy(job.found.units.utf16() + job.unit, job.found.units.utf16() + piece.end,
                out + job.written);
            job.written += piece.end - job.unit;
            job.unit = piece.end;
            job.copied = piece.to;
            last_end = piece.to;
        }
    } else {
        QChar *out = job.out.data();
        pattern_.each_plain(stretch, job.at, upto, [&](TextMatch m) {
            stretch.copy(job.copied, m.from, reinterpret_cast<char16_t *>(out + job.written));
            job.written += m.from - job.copied;
            std::copy(job.with.begin(), job.with.end(), out + job.written);
            job.written += job.with.size();
            job.copied = m.to;
            last_end = m.to;
            return true;
        });
    }
    // A match may reach past the slice; the next one starts after it.
    job.at = std::max(upto, last_end);
    if (job.writing) {
        // What follows the last match of the slice goes with the slice, so
        // that the last one does not copy all that comes after the last match.
        stretch.copy(
            job.copied, job.at, reinterpret_cast<char16_t *>(job.out.data() + job.written));
        job.written += job.at - job.copied;
        job.copied = job.at;
    }
    if (upto < stretch.size) {
        replace_slice_.start();
        return;
    }
    if (!job.writing) {
        if (job.count == 0) {
            stop_sliced_replace();
            take_replaced(Replaced());
            return;
        }
        // The size of the new text first: one that would not fit is refused
        // before anything is made.
        const qsizetype size = stretch.size + job.count * (job.with.size() - n);
        const qsizetype page = pane_->store().size();
        const QString refusal = new_text_refusal(page - stretch.size + size, page);
        if (!refusal.isEmpty()) {
            stop_sliced_replace();
            message_ = refusal;
            update_status();
            return;
        }
        job.out = QString(size, Qt::Uninitialized);
        job.writing = true;
        job.at = 0;
        replace_slice_.start();
        return;
    }
    stretch.copy(
        job.copied, stretch.size, reinterpret_cast<char16_t *>(job.out.data() + job.written));
    Replaced done;
    done.text = std::move(job.out);
    done.count = job.count;
    done.status = SearchStatus::found;
    stop_sliced_replace();
    take_replaced(std::move(done));
}

void FindBar::take_outcome(ReplaceOutcome &outcome)
{
    if (outcome.status == SearchStatus::out_of_memory) {
        lacked_memory();
        return;
    }
    if (!outcome.refusal.isEmpty()) {
        message_ = outcome.refusal;
        update_status();
        return;
    }
    Replaced done;
    done.status = outcome.status;
    if (outcome.written) {
        done.text = std::move(outcome.text);
        done.count = outcome.count;
    } else if (outcome.status == SearchStatus::found) {
        // Written from the pane's own text, the thread's copy gone, a slice
        // per turn of the event loop.
        qsizetype size = replace_in_.second - replace_in_.first + outcome.found.units.size();
        for (const Replacements::Piece &piece : outcome.found.pieces)
            size -= piece.to - piece.from;
        stop_sliced_replace();
        sliced_ = std::make_unique<SlicedReplace>();
        sliced_->count = outcome.count;
        sliced_->found = std::move(outcome.found);
        sliced_->writing = true;
        sliced_->out = QString(size, Qt::Uninitialized);
        update_status();
        replace_slice();
        return;
    }
    take_replaced(std::move(done));
}

void FindBar::take_replaced(Replaced done)
{
    const qsizetype from = replace_in_.first;
    const qsizetype to = replace_in_.second;
    too_complex_ = done.status == SearchStatus::too_complex;
    if (done.count == 0) {
        current_ = {};
        update_status();
        return;
    }
    const qsizetype count = done.count;
    if (replace_selection_) {
        // The replaced stretch stays selected, for another round.
        const qsizetype length = done.text.size();
        pane_->set_cursor_keeping_view(from, to);
        pane_->replace_selection(done.text);
        pane_->set_cursor_keeping_view(from, from + length);
        scope_from_ = from;
        scope_to_ = from + length;
    } else if (done.text.size() > slice_units) {
        // Counting the lines of a big text takes longer than a key may wait.
        count_new_lines(std::move(done.text), count);
        return;
    } else {
        CountedText text; // counted as it is put in
        text.text = std::move(done.text);
        put_in(std::move(text), count);
        return;
    }
    replaced(count);
}

void FindBar::count_new_lines(QString text, qsizetype count)
{
    const quint64 job = ++last_lines_job_;
    counting_lines_ = job;
    update_status();
    QPointer<FindBar> self(this);
    try {
        // Only the thread holds the new text meanwhile: nothing else reads it.
        std::thread([text = std::move(text), self, job, count]() mutable {
            auto counted = std::make_shared<CountedText>();
            try {
                *counted = counted_text(std::move(text));
            } catch (const std::bad_alloc &) {
                counted.reset();
            }
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, job, count, counted]() mutable {
                    if (!self || self->counting_lines_ != job)
                        return;
                    self->counting_lines_ = 0;
                    if (!counted) {
                        self->lacked_memory();
                        return;
                    }
                    self->guarded([&] { self->put_in(std::move(*counted), count); });
                },
                Qt::QueuedConnection);
        }).detach();
    } catch (const std::system_error &) {
        // No thread to be had: memory ran out for its stack.
        counting_lines_ = 0;
        throw std::bad_alloc();
    }
}

void FindBar::put_in(CountedText text, qsizetype count)
{
    const qsizetype cursor = pane_->cursor_position();
    pane_->replace_all(std::move(text));
    const qsizetype at = std::min(cursor, pane_->store().size());
    pane_->set_cursor_keeping_view(at, at);
    replaced(count);
}

void FindBar::replaced(qsizetype count)
{
    current_ = {};
    message_ = QStringLiteral("Replaced %1").arg(grouped_count(count));
    update_status();
    emit text_replaced();
}

} // namespace pagewright
