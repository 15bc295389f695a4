/*
 * Counts matches fed in order, records a stop whenever enough units or matches have passed since
 * the last one, and keeps the matches of one stretch. hand_over moves the new stops and matches
 * into another tally, which then answers where a recount begins and how many matches come before a
 * place.
 */
#include "search/match_tally.h"

#include <algorithm>

namespace pagewright {

MatchTally::MatchTally(qsizetype near_from, qsizetype near_to, Stop start)
    : total_(start.before)
    , start_(start)
    , last_stop_(start)
    , near_from_(near_from)
    , near_to_(std::max(near_from, near_to))
{
    if (near_from_ <= start.at)
        near_before_ = start.before;
}

void MatchTally::add(TextMatch match, qsizetype resume)
{
    // A match before the stretch puts every match so far, this one included, before it; the first
    // match at or after it fixes that count.
    if (match.from < near_from_)
        near_before_ = total_ + 1;
    else if (near_before_ < 0)
        near_before_ = total_;
    if (match.from >= near_from_ && match.from < near_to_)
        near_.push_back(match);
    ++total_;
    // For example, when no unit gap grows large enough, every 4096th match since the last stop
    // records a new one.
    if (resume - last_stop_.at >= stop_units || total_ - last_stop_.before >= stop_matches) {
        last_stop_ = { resume, total_ };
        stops_.push_back(last_stop_);
    }
}

void MatchTally::hand_over(MatchTally &into)
{
    into.total_ = total_;
    into.last_stop_ = last_stop_;
    into.near_from_ = near_from_;
    into.near_to_ = near_to_;
    into.near_before_ = near_before_;
    into.start_ = start_;
    into.stops_.insert(into.stops_.end(), stops_.begin(), stops_.end());
    into.near_.insert(into.near_.end(), near_.begin(), near_.end());
    stops_.clear();
    near_.clear();
}

MatchTally::Stop MatchTally::stop_before(qsizetype at) const
{
    const auto it = std::upper_bound(
        stops_.begin(), stops_.end(), at, [](qsizetype a, const Stop &s) { return a < s.at; });
    return it == stops_.begin() ? start_ : *std::prev(it);
}

qsizetype MatchTally::rank_near(qsizetype at, qsizetype counted_upto) const
{
    if (at < near_from_ || at > near_to_ || at > counted_upto)
        return -1;
    // Not one match seen at or after the stretch's start yet: they are all before it.
    const qsizetype before = near_before_ >= 0 ? near_before_ : total_;
    const auto it = std::lower_bound(
        near_.begin(), near_.end(), at, [](const TextMatch &m, qsizetype a) { return m.from < a; });
    return before + qsizetype(it - near_.begin());
}

} // namespace pagewright
