#pragma once

// Replace All worked out before it is made: how many matches there are and
// how long the new text will be, so that one that would not fit is refused
// before anything changes, and the memory left for it.

#include "search/text_replace.h"
#include "search/text_search.h"

namespace pagewright {

struct ReplacePlan
{
    SearchStatus status = SearchStatus::none;
    qsizetype count = 0;
    // The units of the whole new text.
    qsizetype new_size = 0;
    // The matches with what replaces them, as long as they fit in the budget
    // given; beyond it `listed` is false and `found` empty.
    Replacements found;
    bool listed = true;
};

// Runs a regular expression once over `text`, listing what it replaces
// within `list_budget` bytes and counting the rest.
ReplacePlan plan_replacements(QStringView text, const SearchPattern &pattern, const QString &with,
    qsizetype list_budget, StopFlag stop = nullptr);
// The new text of a plan that was not listed: the expression runs again as
// the text is written, once, at its final size.
QString write_replaced(QStringView text, const SearchPattern &pattern, const QString &with,
    qsizetype new_size, StopFlag stop = nullptr);

// A Replace All may make a text of this many times the page's units, or
// `smallest_bound` units whatever the page.
constexpr qsizetype growth_factor = 4;
constexpr qsizetype smallest_bound = qsizetype(32) << 20;

// The bytes this process may still take: the least of what its address-space
// limit leaves, what the system has available and what its control group
// leaves.
qint64 memory_left();
// Why a new text of `units` cannot be made beside a page of `page_units`;
// empty when it can.
QString new_text_refusal(qsizetype units, qsizetype page_units);

} // namespace pagewright
