#pragma once

// Finding text in the page: plain text, with or without case and as whole
// words, or a regular expression (PCRE2 through QRegularExpression). Nothing
// here needs a window; the find bar and its search threads call these
// functions. Replacing every match is in text_replace.h.
//
// Offsets are UTF-16 units, as everywhere in the editor. A plain pattern is
// searched for unit by unit, with Qt's case folding when case does not
// matter, so a match is as long as the pattern. A regular expression may
// match across lines ("\n") and may match nothing (then the search goes on
// one character later).

#include "text/gap_text.h"

#include <QRegularExpression>
#include <QString>
#include <QStringView>

#include <atomic>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace pagewright {

struct SearchOptions
{
    bool match_case = false;
    bool whole_words = false;
    bool regular_expression = false;
};

inline bool operator==(const SearchOptions &a, const SearchOptions &b)
{
    return a.match_case == b.match_case && a.whole_words == b.whole_words
        && a.regular_expression == b.regular_expression;
}

// [from, to) of the text; from < 0 when nothing was found.
struct TextMatch
{
    qsizetype from = -1;
    qsizetype to = -1;

    bool found() const { return from >= 0; }
};

inline bool operator==(const TextMatch &a, const TextMatch &b)
{
    return a.from == b.from && a.to == b.to;
}

enum class SearchStatus {
    found,
    none,
    // PCRE2 gave up: the pattern backtracks past its limits.
    too_complex,
    // Stopped from outside before the end.
    cancelled,
    // An allocation failed: nothing was changed.
    out_of_memory,
};

// What one stop flag looks like to a long search: it is read between matches.
using StopFlag = const std::atomic<bool> *;

class SearchPattern
{
public:
    SearchPattern() = default;
    SearchPattern(const QString &text, SearchOptions options);

    const QString &text() const { return text_; }
    SearchOptions options() const { return options_; }
    bool is_empty() const { return text_.isEmpty(); }
    bool is_regular_expression() const { return options_.regular_expression; }
    // Something to search for: not empty, and a regular expression compiles.
    bool is_usable() const { return !text_.isEmpty() && error_.isEmpty(); }
    // Why a regular expression does not compile, in Qt's words, with where.
    const QString &error() const { return error_; }

    // The first match that starts at or after `from`.
    SearchStatus next(QStringView text, qsizetype from, TextMatch &match) const;
    // The last match that starts before `before`.
    SearchStatus previous(
        QStringView text, qsizetype before, TextMatch &match, StopFlag stop = nullptr) const;

    // Plain patterns only: the same on a text in two stretches, read in
    // place; a match must start before `before`, when it is not negative.
    TextMatch next_plain(const TextView &text, qsizetype from, qsizetype before = -1) const;
    TextMatch previous_plain(const TextView &text, qsizetype before) const;

    // Calls `found` for each match that starts in [from, to), in order, until
    // it returns false.
    SearchStatus each(QStringView text, qsizetype from, qsizetype to,
        const std::function<bool(TextMatch)> &found, StopFlag stop = nullptr) const;
    // The same for a plain pattern on a text in two stretches.
    void each_plain(const TextView &text, qsizetype from, qsizetype to,
        const std::function<bool(TextMatch)> &found) const;

    // What replaces `match`, found in `text` by this pattern, when the user
    // asks for `with`: for a regular expression \1 to \9 are the captured
    // groups and \\ is one backslash; a plain pattern takes `with` as it is.
    QString replacement(QStringView text, TextMatch match, const QString &with) const;
    // The compiled expression, whole-word guards included.
    const QRegularExpression &regex() const { return regex_; }
    // Appends to `out` what replaces `match` of this regular expression:
    // `with`, its \1 to \9 the groups captured.
    static void append_expanded(
        QString &out, const QRegularExpressionMatch &match, const QString &with);

private:
    SearchStatus next_regex(QStringView text, qsizetype from, TextMatch &match) const;
    qsizetype next_in(QStringView text, qsizetype from) const;

    QString text_;
    SearchOptions options_;
    QRegularExpression regex_;
    QString error_;
    // A pattern of more than one unit (without case: and no surrogates) is
    // found over units mapped through `fold_`, each unit case-folded or
    // itself: the pattern mapped, and for Boyer-Moore-Horspool how far each
    // last unit lets the search jump, by its low byte.
    const char16_t *fold_ = nullptr;
    std::u16string folded_;
    std::vector<qsizetype> jump_;
    // The units that fold to the pattern's last one: where the vector scan
    // looks for a match's end, when there are at most four of them.
    std::vector<char16_t> last_units_;
    // The pattern's ends are halves of surrogate pairs: matches that would
    // split a pair of the text are passed over.
    bool halves_ = false;
};

// Where a search goes on after `match`: at its end, or one character on
// from an empty match.
qsizetype resume_after(QStringView text, TextMatch match);

// Whether the code point at `offset` of `text` (a letter, a digit, a mark or
// an underscore) makes a word go on. Marks count, as the word a search is
// asked to match whole includes its accents; the colouring's attribute names
// and the keys' word moves each have their own rule (see is_word_character()
// and is_word_separator()).
bool is_word_at(const TextView &text, qsizetype offset);
bool is_word_before(const TextView &text, qsizetype offset);

// One code point on from `at`, so that an empty match never stops inside a
// surrogate pair.
qsizetype step_over(QStringView text, qsizetype at);

// The match calls skip Qt's check of the whole subject for valid UTF-16,
// which would cost a pass over the page for every match.
constexpr auto unchecked_subject = QRegularExpression::DontCheckSubjectStringMatchOption;

} // namespace pagewright
