// The find bar's count of the matches: started once the text rests, a plain
// pattern a slice per turn of the event loop, a regular expression on a
// thread of its own; the marks it puts on screen, following edits, and the
// label that says where the current match stands among them.

#include "find/count_text.h"
#include "find/find_bar.h"
#include "search/search_threads.h"
#include "view/editor_pane.h"

#include <QLabel>

#include <algorithm>

namespace pagewright {

namespace {

// How much of the text a plain count reads per turn of the event loop: a
// millisecond or two, so that a key never waits longer for it.
constexpr qsizetype slice_units = 4 << 20;

const QString too_complex_text = QStringLiteral("the pattern is too complex");

} // namespace

void FindBar::start_count()
{
    if (!pattern_.is_usable() || isHidden())
        return;
    matches_.clear();
    counted_upto_ = 0;
    count_done_ = false;
    counted_edit_ = pane_->edit_count();
    if (pattern_.is_regular_expression()) {
        const TextStore &store = pane_->store();
        searches_->count(store.gate(), store.gate()->edits(), pattern_);
    } else {
        slice_from_ = 0;
        slice_.start();
    }
    update_status();
}

void FindBar::count_slice()
{
    if (!count_is_current() || count_done_ || pattern_.is_regular_expression())
        return;
    const TextView view = pane_->store().view();
    const qsizetype upto = std::min(view.size + 1, slice_from_ + slice_units);
    std::vector<TextMatch> more;
    pattern_.each_plain(view, slice_from_, upto, [&](TextMatch m) {
        more.push_back(m);
        return true;
    });
    // A match may reach past the slice; the next one starts after it.
    slice_from_ = more.empty() ? upto : std::max(upto, more.back().to);
    const bool done = upto > view.size;
    counted(more, upto, done, SearchStatus::found);
    if (!done)
        slice_.start();
}

void FindBar::counted(
    const std::vector<TextMatch> &more, qsizetype upto, bool done, SearchStatus status)
{
    matches_.insert(matches_.end(), more.begin(), more.end());
    counted_upto_ = upto;
    count_done_ = done;
    if (status == SearchStatus::too_complex)
        too_complex_ = true;
    // A regular expression's marks come from the count.
    if (pattern_.is_regular_expression() && done) {
        marked_ = matches_;
        pane_->marks_changed();
    }
    update_status();
}

bool FindBar::count_is_current() const { return counted_edit_ == pane_->edit_count(); }

void FindBar::edited(qsizetype from, qsizetype removed, qsizetype added)
{
    // The stretch that "In selection" means grows and shrinks with the text.
    if (from + removed <= scope_from_) {
        scope_from_ += added - removed;
        scope_to_ += added - removed;
    } else if (from < scope_to_) {
        scope_to_ = std::max(scope_from_, std::max(from + added, scope_to_ + added - removed));
    }
    if (searches_->is_replacing()) {
        // Its replacements would undo the edit.
        searches_->stop_replace();
        message_ = QStringLiteral("Not replaced: the text was edited");
        update_status();
    }
    if (isHidden() || !pattern_.is_usable())
        return;
    // A step whose copy an edit cut short would never answer.
    searches_->stop_count();
    searches_->stop_step();
    slice_.stop();
    matches_.clear();
    count_done_ = false;
    counted_edit_ = -1;
    // The marks of an expression before the edit move with the text; those
    // it touched go until the count after it.
    const auto kept = std::partition_point(
        marked_.begin(), marked_.end(), [&](const TextMatch &m) { return m.to <= from; });
    const auto moved = std::partition_point(kept, marked_.end(),
        [&](const TextMatch &m) { return m.from < from || m.from < from + removed; });
    for (auto it = moved; it != marked_.end(); ++it) {
        it->from += added - removed;
        it->to += added - removed;
    }
    marked_.erase(kept, moved);
    recount_.start();
}

void FindBar::marks(qsizetype from, qsizetype to, std::vector<std::pair<qsizetype, qsizetype>> &out)
{
    if (!pattern_.is_usable())
        return;
    if (!pattern_.is_regular_expression()) {
        // Found where they are painted, from the text as it is now.
        const qsizetype n = pattern_.text().size();
        pattern_.each_plain(
            pane_->store().view(), std::max<qsizetype>(0, from - n + 1), to, [&](TextMatch m) {
                out.emplace_back(m.from, m.to);
                return true;
            });
        return;
    }
    auto it = std::lower_bound(marked_.begin(), marked_.end(), from,
        [](const TextMatch &m, qsizetype at) { return m.to <= at; });
    for (; it != marked_.end() && it->from < to; ++it) {
        if (it->to > it->from)
            out.emplace_back(it->from, it->to);
    }
}

void FindBar::update_status()
{
    QString text;
    if (!pattern_.error().isEmpty()) {
        text = pattern_.error();
    } else if (pattern_.is_empty()) {
        text.clear();
    } else if (searches_->is_replacing()) {
        text = QStringLiteral("Replacing…");
    } else if (too_complex_) {
        text = too_complex_text;
    } else if (!message_.isEmpty()) {
        text = message_;
    } else if (!current_.found()) {
        if (!searches_->is_stepping())
            text = QStringLiteral("No matches");
    } else if (count_is_current()) {
        auto it = std::lower_bound(matches_.begin(), matches_.end(), current_.from,
            [](const TextMatch &m, qsizetype at) { return m.from < at; });
        if (it != matches_.end() || count_done_) {
            text = QStringLiteral("%1 of %2%3")
                       .arg(grouped_count(qsizetype(it - matches_.begin()) + 1),
                           grouped_count(qsizetype(matches_.size())),
                           count_done_ ? QString() : QStringLiteral("+"));
        } else {
            // The count has not reached the match yet: its place is unknown,
            // but there are the matches counted and this one at least.
            text = QStringLiteral("%1+").arg(grouped_count(qsizetype(matches_.size()) + 1));
        }
        if (wrapped_)
            text += QStringLiteral(" (wrapped around)");
    }
    status_->setText(text);
}

} // namespace pagewright
