#pragma once

// Which element a place in a stretch of HTML belongs to: what is left open
// before it (for finishing "</"), the tag pair it stands in or next to, and
// whether it lies in a tag, a comment or the raw text of a script or style.
// Each reads the stretch from its start, which must be in plain text (see
// Tokenizer), and nothing beyond it.

#include "markup/tokenizer.h"

#include <QString>
#include <QStringView>

#include <optional>

namespace pagewright::markup {

// The name of the innermost element left open before `at`, as its start tag
// spells it: every start tag opens an element, except void ones and those
// written with "/>"; an end tag closes the nearest open element of its name
// and every element opened inside it, and closes nothing when none is open
// (a stray one). Inside the raw text of a script or style, that element.
// Empty when `at` lies inside a tag, a comment or the document type, or when
// nothing is left open.
QString open_element_before(QStringView text, qsizetype at);

// A start tag and the end tag that closes it, each [start, end).
struct TagPair
{
    qsizetype open_start = 0;
    qsizetype open_end = 0;
    qsizetype close_start = 0;
    qsizetype close_end = 0;
    bool operator==(const TagPair &other) const
    {
        return open_start == other.open_start && open_end == other.open_end
            && close_start == other.close_start && close_end == other.close_end;
    }
};

// The complete tag that holds `caret`, starts at it or, failing those, ends at
// it; nullopt when there is none.
std::optional<Token> tag_at(QStringView text, qsizetype caret);

// The pair of the tag at `caret` (see tag_at): a start tag's end tag is the
// first end tag of its name after it that is not taken by a start tag of that
// name in between; an end tag's start tag is found the same way backwards.
// Tags of other names play no part, so an unclosed <p> or <li> inside does
// not hide the pair. nullopt for a void element, a tag written with "/>",
// and a tag whose partner is not in the stretch.
std::optional<TagPair> tag_pair_at(QStringView text, qsizetype caret);

enum class Place { text, tag, comment, doctype, script, style, other_raw_text };

// What `at` lies inside. At the edge of a tag or a comment it is outside;
// anywhere in raw text, its ends included, it is inside.
Place place_at(QStringView text, qsizetype at);

} // namespace pagewright::markup
