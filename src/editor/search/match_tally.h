#pragma once

// A count of the matches of a page that holds a bounded amount of memory
// whatever the pattern: how many there are, where the search stood every so
// often (so that the place of any one match can be counted again from close
// by), and the matches themselves only in one stretch, the one near the
// screen. A pattern that matches at every character of 100 MB takes a few
// hundred kilobytes, not a record per match.

#include "search/text_search.h"

#include <vector>

namespace pagewright {

class MatchTally
{
public:
    // The search went on from `at` with `before` matches found before it.
    struct Stop
    {
        qsizetype at;
        qsizetype before;
    };

    // How far apart the stops are at most, in units of text and in matches.
    static constexpr qsizetype stop_units = 1 << 16;
    static constexpr qsizetype stop_matches = 1 << 12;

    MatchTally() = default;
    // Keeps the matches that start in [near_from, near_to); the count and the
    // stops begin at `start`.
    MatchTally(qsizetype near_from, qsizetype near_to, Stop start = Stop { 0, 0 });

    // The next match found, in order; the search goes on at `resume`.
    void add(TextMatch match, qsizetype resume);
    // Moves what this tally found since the last call into `into`, a tally
    // of the same search that lives elsewhere (the worker's batches).
    void hand_over(MatchTally &into);

    qsizetype total() const { return total_; }
    const std::vector<Stop> &stops() const { return stops_; }
    // The last stop at or before `at`: where a search that must count the
    // matches before `at` starts.
    Stop stop_before(qsizetype at) const;

    qsizetype near_from() const { return near_from_; }
    qsizetype near_to() const { return near_to_; }
    const std::vector<TextMatch> &near() const { return near_; }
    // How many matches start before `at`, when `at` lies in the kept
    // stretch and the count got that far (`counted_upto`); -1 when unknown.
    qsizetype rank_near(qsizetype at, qsizetype counted_upto) const;

private:
    qsizetype total_ = 0;
    Stop start_ {};
    Stop last_stop_ {};
    std::vector<Stop> stops_;
    qsizetype near_from_ = 0;
    qsizetype near_to_ = 0;
    qsizetype near_before_ = -1; // matches before near_from_, once known
    std::vector<TextMatch> near_;
};

} // namespace pagewright
