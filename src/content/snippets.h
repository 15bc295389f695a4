#pragma once

// The snippets the palette's buttons insert, built from the user's answers.

#include <QString>

#include <optional>
#include <utility>

namespace pagewright {

// Every snippet is built here as plain text, exactly as it is handed to
// `inject` (without the framing line feeds and spaces that `inject` adds).
// Answers go in as typed: markup in an answer is the author's intent.
// A builder that returns nothing means "insert nothing".

// Fixed snippets.
// What `inject` inserts for `snippet`: a line feed, eight spaces, the snippet
// and a line feed. Only the snippet's first line is indented; its other lines
// go in as the snippet holds them.
QString framed_snippet(const QString &snippet);

QString paragraph_snippet();
QString list_snippet();
QString hero_snippet();
QString form_snippet();
QString radio_snippet();
QString check_snippet();

// Prompted snippets. `level` is 1, 2 or 3; an empty answer is no answer,
// while an answer of spaces only is kept.
std::optional<QString> heading_snippet(int level, const QString &answer);
QString nav_snippet(const QString &site_name, const QString &link1, const QString &url1,
    const QString &link2, const QString &url2);
QString footer_snippet(const QString &company, const QString &year);
QString link_button_snippet(const QString &label, const QString &url);
QString image_snippet(const QString &path);

// Generated layouts refuse any count whose text would be longer than this
// many characters, so that a slip of the finger cannot freeze the program.
constexpr qint64 max_generated_length = 4'000'000;

// Nothing for 0 or a count too large; a negative count gives the empty grid.
std::optional<QString> pricing_snippet(int count);
// The most cards a pricing grid can have within the bound.
int largest_pricing_count();

// Counts of 0 or below give empty loops; nothing when the text would be too large.
std::optional<QString> table_snippet(int rows, int columns);
// The most rows a table of `columns` columns can have within the bound, or
// nothing when not even a table without rows fits; likewise the most columns
// for `rows` rows. Counts below 0 count as 0.
std::optional<int> largest_table_rows(int columns);
std::optional<int> largest_table_columns(int rows);

// The two answers of the table's dialog as counts, or nothing when either is
// not a whole number. A number beyond int is held at int's nearest bound: it
// is still a count, only one too large to build.
std::optional<std::pair<int, int>> table_counts(const QString &rows, const QString &columns);
// The table for the two answers of its dialog, or nothing when either is not
// a whole number or the table would be too large.
std::optional<QString> table_from_answers(const QString &rows, const QString &columns);

// Optional white space, an optional sign, then ASCII decimal digits and
// optional white space; anything else, and numbers beyond int, give nothing.
std::optional<int> whole_number(const QString &text);

// The warnings shown instead of a pricing grid or a table too large to
// insert; each names the largest count that fits.
QString pricing_too_large(int count);
QString table_too_large(int rows, int columns);

// The three column layouts. Their prompts only ever give 2 to 4; as for every
// count prompt, 0 is no answer, and a negative count builds no column.
std::optional<QString> columns_snippet(int count);
std::optional<QString> plain_columns_snippet(int count);
std::optional<QString> divider_columns_snippet(int count);

} // namespace pagewright
