#pragma once

// A print of a text: what tells one text from another without a copy of it,
// as the recovery copies and the search's cached counts compare them.

#include "text/gap_text.h"

namespace pagewright {

// What tells one text from another, with near certainty, without a copy of
// it: its length and two 64-bit hashes of its units. A text gives the same
// print however it is split into stretches.
struct TextPrint
{
    qsizetype length = -1;
    quint64 first = 0;
    quint64 second = 0;
};

inline bool operator==(const TextPrint &a, const TextPrint &b)
{
    return a.length == b.length && a.first == b.first && a.second == b.second;
}

TextPrint print_of(const TextView &text);

} // namespace pagewright
