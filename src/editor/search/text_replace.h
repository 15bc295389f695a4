#pragma once

// Replace All: a text with every match of a pattern replaced, written once at
// its final size, or a regular expression's replacements found on one copy
// of the text and written from another.

#include "search/text_search.h"

#include <QString>
#include <QStringView>

#include <vector>

namespace pagewright {

// A replacement with its matches replaced, and how many there were.
struct Replaced
{
    QString text;
    qsizetype count = 0;
    SearchStatus status = SearchStatus::none;
};

// `text` with every match of `pattern` replaced by `with`. With a plain
// pattern the matches are found first and the new text is then written once
// at its final size, so that no more than one copy of the text is made.
Replaced replace_every(const TextView &text, const SearchPattern &pattern, const QString &with,
    StopFlag stop = nullptr);

// Every match of the regular expression `pattern` in `text` (a plain
// pattern finds none here: replace_every() finds its matches as it writes),
// each with what replaces it: the
// replacements lie end to end in `units`, the i-th ending at `pieces[i].end`.
// Kept apart from the text, so that a worker can find them on its own copy
// and the new text be written from the page itself, the copy gone.
struct Replacements
{
    struct Piece
    {
        qsizetype from;
        qsizetype to;
        qsizetype end;
    };
    std::vector<Piece> pieces;
    QString units;
    SearchStatus status = SearchStatus::none;
};
Replacements find_replacements(
    QStringView text, const SearchPattern &pattern, const QString &with, StopFlag stop = nullptr);
// `text` with the replacements made, written once at its final size.
QString apply_replacements(const TextView &text, const Replacements &found);

} // namespace pagewright
