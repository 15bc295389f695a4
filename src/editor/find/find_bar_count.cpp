// The find bar's count of the matches: started once the text rests, a plain
// pattern a slice per turn of the event loop, a regular expression on a
// thread of its own; the place of a match among them counted again from the
// count's stops, the marks it puts on screen, following edits, and the
// label that says where the current match stands among them.

#include "find/count_text.h"
#include "find/find_bar.h"
#include "search/search_threads.h"
#include "view/editor_pane.h"

#include <QLabel>

#include <algorithm>
#include <limits>

namespace pagewright {

namespace {

const QString too_complex_text = QStringLiteral("the pattern is too complex");

// How far either side of the screen an expression's matches are kept, for
// the marks: a stretch that a few pages of scrolling stay inside.
constexpr qsizetype near_margin = 1 << 17;

} // namespace

void FindBar::start_count()
{
    if (!pattern_.is_usable() || isHidden())
        return;
    counted_upto_ = 0;
    count_done_ = false;
    counted_edit_ = pane_->edit_count();
    looked_ = MatchTally();
    looked_current_ = false;
    if (pattern_.is_regular_expression()) {
        // Matches are kept around the one selected, or where the search starts.
        const qsizetype at = current_.found() ? current_.from : pane_->selection_start();
        tally_ = MatchTally(std::max<qsizetype>(0, at - near_margin), at + near_margin);
        const TextStore &store = pane_->store();
        searches_->count(
            store.gate(), store.gate()->edits(), pattern_, tally_.near_from(), tally_.near_to());
    } else {
        tally_ = MatchTally();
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
    qsizetype last_end = -1;
    pattern_.each_plain(view, slice_from_, upto, [&](TextMatch m) {
        tally_.add(m, m.to);
        last_end = m.to;
        return true;
    });
    // A match may reach past the slice; the next one starts after it.
    slice_from_ = std::max(upto, last_end);
    const bool done = upto > view.size;
    count_moved(upto, done, SearchStatus::found);
    if (!done)
        slice_.start();
}

void FindBar::counted(MatchTally &more, qsizetype upto, bool done, SearchStatus status)
{
    more.hand_over(tally_);
    count_moved(upto, done, status);
}

void FindBar::count_moved(qsizetype upto, bool done, SearchStatus status)
{
    counted_upto_ = upto;
    count_done_ = done;
    if (status == SearchStatus::too_complex)
        too_complex_ = true;
    if (status == SearchStatus::out_of_memory) {
        lacked_memory();
        return;
    }
    // A regular expression's marks come from the count.
    if (pattern_.is_regular_expression() && done) {
        marked_ = tally_.near();
        marked_from_ = tally_.near_from();
        marked_to_ = tally_.near_to();
        marks_current_ = true;
        pane_->marks_changed();
        if (current_.found() && rank_of(current_) < 0)
            look_near(current_.from);
    }
    update_status();
}

qsizetype FindBar::rank_of(TextMatch match) const
{
    if (!match.found() || !count_is_current())
        return -1;
    const qsizetype reached = count_done_ ? std::numeric_limits<qsizetype>::max() : counted_upto_;
    if (pattern_.is_regular_expression()) {
        const qsizetype rank = tally_.rank_near(match.from, reached);
        if (rank >= 0 || !looked_current_)
            return rank;
        return looked_.rank_near(match.from, looked_.near_to());
    }
    if (match.from >= reached)
        return -1;
    // Counted again from the count's last stop before it: a few thousand
    // matches or units at most.
    const MatchTally::Stop stop = tally_.stop_before(match.from);
    qsizetype rank = stop.before;
    pattern_.each_plain(pane_->store().view(), stop.at, match.from, [&](TextMatch) {
        ++rank;
        return true;
    });
    return rank;
}

void FindBar::look_near(qsizetype at)
{
    if (!count_is_current() || !count_done_ || searches_->is_looking())
        return;
    const MatchTally::Stop from = tally_.stop_before(std::max<qsizetype>(0, at - near_margin));
    // Asked once per stretch: a look that found it so stands.
    if (looked_current_ && looked_.near_from() == from.at)
        return;
    const TextStore &store = pane_->store();
    searches_->look(store.gate(), store.gate()->edits(), pattern_, from, at + near_margin);
}

void FindBar::looked(const MatchTally &found, SearchStatus status)
{
    if (status == SearchStatus::out_of_memory) {
        lacked_memory();
        return;
    }
    if (status == SearchStatus::too_complex || !count_is_current())
        return;
    looked_ = found;
    looked_current_ = true;
    marked_ = found.near();
    marked_from_ = found.near_from();
    marked_to_ = found.near_to();
    marks_current_ = true;
    pane_->marks_changed();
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
    if (searches_->is_replacing() || sliced_ || counting_lines_ != 0) {
        // Its replacements would undo the edit.
        searches_->stop_replace();
        stop_sliced_replace();
        message_ = QStringLiteral("Not replaced: the text was edited");
        update_status();
    }
    if (isHidden() || !pattern_.is_usable())
        return;
    // A step whose copy an edit cut short would never answer.
    searches_->stop_count();
    searches_->stop_step();
    searches_->stop_look();
    slice_.stop();
    tally_ = MatchTally();
    looked_ = MatchTally();
    looked_current_ = false;
    marks_current_ = false;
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
    if (marked_from_ >= from + removed)
        marked_from_ += added - removed;
    else if (marked_from_ > from)
        marked_from_ = from;
    if (marked_to_ >= from + removed)
        marked_to_ += added - removed;
    else if (marked_to_ > from)
        marked_to_ = from;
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
    // Painted outside the matches kept: those near the screen are looked for.
    const qsizetype end = std::min(to, pane_->store().size());
    if ((from < marked_from_ || end > marked_to_) && count_is_current() && count_done_)
        look_near(from);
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
    } else if (searches_->is_replacing() || sliced_ || counting_lines_ != 0) {
        text = QStringLiteral("Replacing…");
    } else if (too_complex_) {
        text = too_complex_text;
    } else if (!message_.isEmpty()) {
        text = message_;
    } else if (!current_.found()) {
        if (!searches_->is_stepping())
            text = QStringLiteral("No matches");
    } else if (count_is_current()) {
        const qsizetype total = tally_.total();
        qsizetype before = rank_of(current_);
        // Known once, the place stands while the text does, though the
        // matches kept have moved with the screen since.
        if (before >= 0 && count_done_)
            ranked_ = { pane_->edit_count(), current_.from, before };
        else if (before < 0 && count_done_ && ranked_.edit == pane_->edit_count()
            && ranked_.from == current_.from)
            before = ranked_.before;
        if (before >= 0 && (before < total || !count_done_)) {
            // Never past the total: while the count runs, this match is one of them.
            text = QStringLiteral("%1 of %2%3")
                       .arg(grouped_count(before + 1), grouped_count(std::max(total, before + 1)),
                           count_done_ ? QString() : QStringLiteral("+"));
        } else if (count_done_) {
            text = total == 1 ? QStringLiteral("1 match")
                              : QStringLiteral("%1 matches").arg(grouped_count(total));
        } else {
            // The count has not reached the match yet: its place is unknown,
            // but there are the matches counted and this one at least.
            text = QStringLiteral("%1+").arg(grouped_count(total + 1));
        }
        if (wrapped_)
            text += QStringLiteral(" (wrapped around)");
    }
    status_->setText(text);
}

} // namespace pagewright
