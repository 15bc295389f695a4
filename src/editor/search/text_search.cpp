/*
 * Finds plain patterns and regular expressions in page text and builds what replaces a match. A
 * plain pattern of two or more units is searched over units mapped through a table of all 65536
 * UTF-16 units. Where SSE2 is built in and few units fold to the pattern's last unit, the search
 * is a vector scan for that unit; otherwise it is a Boyer-Moore-Horspool loop, with
 * QStringView::indexOf for the remaining patterns. next_plain() and previous_plain() run that
 * search over a text held in two stretches: the head, the tail and a small copy spanning the gap
 * between them. Regular expressions go through the compiled QRegularExpression, which each()
 * drives forwards one match at a time and previous() reuses to find the last match.
 */
#include "search/text_search.h"

#include <algorithm>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace pagewright {

namespace {

bool is_word_code_point(char32_t c)
{
    return c == U'_' || QChar::isLetterOrNumber(c) || QChar::isMark(c);
}

constexpr auto unchecked = unchecked_subject;

// Every UTF-16 unit case-folded on its own, as Qt folds a unit that is not
// half of a surrogate pair.
const std::vector<char16_t> &folded_units()
{
    // Built once, on first use; a function-local static is initialised only once even when several
    // search threads construct patterns at the same time.
    static const std::vector<char16_t> table = [] {
        std::vector<char16_t> t(0x10000);
        for (char32_t c = 0; c < 0x10000; ++c)
            t[c] = char16_t(QChar::isSurrogate(c) ? c : QChar::toCaseFolded(c));
        return t;
    }();
    return table;
}

// The same for a search that minds case: every unit is itself.
const std::vector<char16_t> &same_units()
{
    // Lets a case-sensitive scan use the same table lookups as the case-insensitive one.
    static const std::vector<char16_t> table = [] {
        std::vector<char16_t> t(0x10000);
        for (char32_t c = 0; c < 0x10000; ++c)
            t[c] = char16_t(c);
        return t;
    }();
    return table;
}

// Whether `pattern` asks for \C, one UTF-16 unit whatever it holds, which
// can take half of a surrogate pair. Escapes are read as PCRE2 reads them,
// so that \\C (a backslash, then C) and \Q\C\E (quoted) are not it.
bool asks_for_one_unit(const QString &pattern)
{
    // `quoted` is true between \Q and its \E. The loop stops one unit short of the end, because a
    // trailing backslash has nothing after it. Trace for \\C: at index 0 the next unit is a
    // backslash, so the index steps to 1 and the loop's own step lands on C, which is then not
    // read as escaped.
    bool quoted = false;
    for (qsizetype i = 0; i + 1 < pattern.size(); ++i) {
        if (pattern[i] != u'\\')
            continue;
        const QChar next = pattern[i + 1];
        if (quoted) {
            // Only \E means something inside \Q ... \E.
            if (next == u'E') {
                quoted = false;
                ++i;
            }
            continue;
        }
        if (next == u'C')
            return true;
        if (next == u'Q')
            quoted = true;
        // \cX takes the character after it as its own.
        i += next == u'c' ? 2 : 1;
    }
    return false;
}

// Whether `at` falls between the two halves of a surrogate pair.
bool splits_pair(const TextView &text, qsizetype at)
{
    // Tests for a high half before `at` and a low half at `at`, so a boundary at 0 or at the end
    // never splits a pair.
    return at > 0 && at < text.size && QChar::isHighSurrogate(text.at(at - 1))
        && QChar::isLowSurrogate(text.at(at));
}

} // namespace

qsizetype step_over(QStringView text, qsizetype at)
{
    // A high half followed by a low half is stepped over as one code point; a lone half, or a high
    // half in the last unit, counts as one unit.
    if (at + 1 < text.size() && QChar::isHighSurrogate(text[at].unicode())
        && QChar::isLowSurrogate(text[at + 1].unicode()))
        return at + 2;
    return at + 1;
}

void SearchPattern::append_expanded(
    QString &out, const QRegularExpressionMatch &match, const QString &with)
{
    // Only one digit is read after a backslash, so \12 is group 1 followed by a literal 2. A digit
    // above the capture count, \0, any other escaped character and a trailing backslash are all
    // copied unchanged: with one group, \2 stays \2.
    const qsizetype n = with.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = with[i];
        if (c == u'\\' && i + 1 < n) {
            const QChar d = with[i + 1];
            if (d == u'\\') {
                out += u'\\';
                ++i;
                continue;
            }
            if (d >= u'1' && d <= u'9'
                && d.unicode() - u'0' <= match.regularExpression().captureCount()) {
                // A group that took no part in the match gives an empty view, so nothing is
                // appended for it.
                out += match.capturedView(d.unicode() - u'0');
                ++i;
                continue;
            }
        }
        out += c;
    }
}

qsizetype resume_after(QStringView text, TextMatch match)
{
    return match.to > match.from ? match.to : step_over(text, match.to);
}

bool is_word_at(const TextView &text, qsizetype offset)
{
    if (offset < 0 || offset >= text.size)
        return false;
    char32_t c = text.at(offset);
    // A high half is joined with the low half after it; an unpaired half is tested on its own.
    if (QChar::isHighSurrogate(c) && offset + 1 < text.size
        && QChar::isLowSurrogate(text.at(offset + 1)))
        c = QChar::surrogateToUcs4(char16_t(c), text.at(offset + 1));
    return is_word_code_point(c);
}

bool is_word_before(const TextView &text, qsizetype offset)
{
    if (offset <= 0 || offset > text.size)
        return false;
    char32_t c = text.at(offset - 1);
    // Reads backwards: a low half just before `offset` is joined with a high half before it, so
    // the code point ending at `offset` is the one tested.
    if (QChar::isLowSurrogate(c) && offset >= 2 && QChar::isHighSurrogate(text.at(offset - 2)))
        c = QChar::surrogateToUcs4(text.at(offset - 2), char16_t(c));
    return is_word_code_point(c);
}

SearchPattern::SearchPattern(const QString &text, SearchOptions options)
    : text_(text)
    , options_(options)
{
    // A plain pattern that begins with a low half or ends with a high one
    // could match inside a pair, and its replacement split it.
    halves_ = !options.regular_expression && !text.isEmpty()
        && (text.front().isLowSurrogate() || text.back().isHighSurrogate());
    // The table search is used only for patterns of two or more units, and without case only when
    // the pattern holds no surrogate, since the table leaves halves unfolded. All other plain
    // patterns fall back to QStringView::indexOf.
    if (!options.regular_expression && text.size() > 1
        && (options.match_case
            || std::none_of(text.begin(), text.end(), [](QChar c) { return c.isSurrogate(); }))) {
        fold_ = options.match_case ? same_units().data() : folded_units().data();
        const char16_t *fold = fold_;
        for (const QChar c : text)
            folded_ += fold[c.unicode()];
        const qsizetype n = text.size();
        // Horspool shifts default to the whole length. Each unit but the last sets n-1-j under its
        // low byte; a later position overwrites an earlier one, so the smallest shift wins and no
        // match is jumped over. For "abca" (n 4): 'a' gets 3, 'b' 2, 'c' 1 and every other byte 4.
        jump_.assign(256, n);
        for (qsizetype j = 0; j + 1 < n; ++j)
            jump_[folded_[std::size_t(j)] & 0xff] = n - 1 - j;
        // The loop stops as soon as a fifth matching unit is found; with more than four, the list
        // is cleared and the Horspool loop is used instead.
        for (char32_t u = 0; u < 0x10000 && last_units_.size() <= 4; ++u) {
            if (fold[u] == folded_.back())
                last_units_.push_back(char16_t(u));
        }
        if (last_units_.size() > 4)
            last_units_.clear();
    }
    // Neither a plain pattern nor an empty one needs a compiled expression.
    if (!options.regular_expression || text.isEmpty())
        return;
    QRegularExpression::PatternOptions flags
        = QRegularExpression::MultilineOption | QRegularExpression::UseUnicodePropertiesOption;
    if (!options.match_case)
        flags |= QRegularExpression::CaseInsensitiveOption;
    if (asks_for_one_unit(text)) {
        error_ = QStringLiteral(
            "\\C is refused: it can split a character in two (use . for any character)");
        return;
    }
    // Multiline makes ^ and $ match at every line; Unicode properties make \w and caseless
    // matching go beyond ASCII.
    regex_ = QRegularExpression(text, flags);
    if (!regex_.isValid()) {
        error_ = QStringLiteral("%1 at position %2")
                     .arg(regex_.errorString())
                     .arg(regex_.patternErrorOffset());
        return;
    }
    if (options.whole_words) {
        // Checked alone first, so that a pattern such as "a)(b" is refused
        // rather than made whole by the wrapping. \E ends a \Q the user left
        // open.
        regex_ = QRegularExpression(
            QStringLiteral("(?<!\\w)(?:") + text + QStringLiteral("\\E)(?!\\w)"), flags);
        if (!regex_.isValid())
            error_ = regex_.errorString();
    }
    regex_.optimize();
}

qsizetype SearchPattern::next_in(QStringView text, qsizetype from) const
{
    // No match can start later than the text size minus the pattern length; this also gives -1
    // when the pattern is longer than the text.
    if (from > text.size() - text_.size())
        return -1;
#ifdef __SSE2__
    if (!last_units_.empty()) {
        // Eight units at a time are compared with every unit that folds to
        // the pattern's last one; each hit is checked backwards.
        const char16_t *fold = fold_;
        const qsizetype n = qsizetype(folded_.size());
        const char16_t *hay = text.utf16();
        const auto matches_ending_at = [&](qsizetype at) {
            for (qsizetype j = n - 2; j >= 0; --j) {
                if (fold[hay[at - (n - 1) + j]] != folded_[std::size_t(j)])
                    return false;
            }
            return true;
        };
        const auto unit = [&](std::size_t k) {
            // With fewer than four units, the last unit is repeated to fill the four comparisons.
            return _mm_set1_epi16(short(last_units_[std::min(k, last_units_.size() - 1)]));
        };
        const __m128i u0 = unit(0), u1 = unit(1), u2 = unit(2), u3 = unit(3);
        const qsizetype end = text.size();
        // `i` is where the last unit of a match starting at `from` lies; each block tests units i
        // to i+7 as possible match ends.
        qsizetype i = from + n - 1;
        for (; i + 8 <= end; i += 8) {
            const __m128i h = _mm_loadu_si128(reinterpret_cast<const __m128i *>(hay + i));
            const __m128i hit
                = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(h, u0), _mm_cmpeq_epi16(h, u1)),
                    _mm_or_si128(_mm_cmpeq_epi16(h, u2), _mm_cmpeq_epi16(h, u3)));
            // movemask sets two bits for each matching 16-bit unit. The lowest set bit, halved,
            // gives the unit's place in the block, and the loop's own clearing step removes the
            // unit's second bit.
            for (unsigned mask = unsigned(_mm_movemask_epi8(hit)); mask != 0; mask &= mask - 1) {
                const qsizetype at = i + qsizetype(__builtin_ctz(mask)) / 2;
                mask &= mask - 1; // both bytes of the unit
                if (matches_ending_at(at))
                    return at - (n - 1);
            }
        }
        // The last fewer than eight units are checked one by one.
        for (; i < end; ++i) {
            if (fold[hay[i]] == folded_.back() && matches_ending_at(i))
                return i - (n - 1);
        }
        return -1;
    }
#endif
    if (!folded_.empty()) {
        const char16_t *fold = fold_;
        const qsizetype n = qsizetype(folded_.size());
        const char16_t last = folded_.back();
        const char16_t *hay = text.utf16();
        // Horspool: the unit under the pattern's last position decides the shift, whether or not a
        // candidate was confirmed there.
        for (qsizetype i = from; i + n <= text.size();) {
            const char16_t c = fold[hay[i + n - 1]];
            if (c == last) {
                qsizetype j = n - 2;
                while (j >= 0 && fold[hay[i + j]] == folded_[std::size_t(j)])
                    --j;
                if (j < 0)
                    return i;
            }
            // The shift is looked up by the folded unit's low byte, the same key jump_ was built
            // with.
            i += jump_[c & 0xff];
        }
        return -1;
    }
    // Single-unit patterns, and caseless patterns holding surrogates, are left to Qt's own search.
    return text.indexOf(
        QStringView(text_), from, options_.match_case ? Qt::CaseSensitive : Qt::CaseInsensitive);
}

SearchStatus SearchPattern::next_regex(QStringView text, qsizetype from, TextMatch &match) const
{
    // `from` may equal the size, so an empty match at the very end can still be found.
    if (from > text.size())
        return SearchStatus::none;
    const QRegularExpressionMatch m
        = regex_.match(text, from, QRegularExpression::NormalMatch, unchecked);
    // An invalid match means PCRE2 failed, for example past its backtracking limit; this is
    // reported as too complex rather than as no match.
    if (!m.isValid())
        return SearchStatus::too_complex;
    if (!m.hasMatch())
        return SearchStatus::none;
    match = { m.capturedStart(), m.capturedEnd() };
    return SearchStatus::found;
}

SearchStatus SearchPattern::next(QStringView text, qsizetype from, TextMatch &match) const
{
    // The match is reset first, so a caller never reads a stale match after none or too_complex.
    match = {};
    if (!is_usable())
        return SearchStatus::none;
    if (options_.regular_expression)
        return next_regex(text, from, match);
    match = next_plain(TextView(text), from);
    return match.found() ? SearchStatus::found : SearchStatus::none;
}

SearchStatus SearchPattern::previous(
    QStringView text, qsizetype before, TextMatch &match, StopFlag stop) const
{
    match = {};
    if (!is_usable())
        return SearchStatus::none;
    if (!options_.regular_expression) {
        match = previous_plain(TextView(text), before);
        return match.found() ? SearchStatus::found : SearchStatus::none;
    }
    // A regular expression can only be run forwards: the last match before
    // `before` is the last of those found from the start.
    TextMatch last;
    const SearchStatus status = each(
        text, 0, std::max<qsizetype>(before, 0),
        [&](TextMatch m) {
            // each() can still deliver a match that starts at `before` when `before` is the text
            // size; that match is rejected here, which also ends the walk.
            if (m.from >= before)
                return false;
            last = m;
            return true;
        },
        stop);
    if (status == SearchStatus::too_complex || status == SearchStatus::cancelled)
        return status;
    match = last;
    return last.found() ? SearchStatus::found : SearchStatus::none;
}

TextMatch SearchPattern::next_plain(const TextView &whole, qsizetype from, qsizetype before) const
{
    const qsizetype n = text_.size();
    from = std::max<qsizetype>(from, 0);
    // A negative `from` is treated as 0; if the pattern has no room after `from`, there is no
    // match.
    if (n == 0 || options_.regular_expression || from + n > whole.size)
        return {};
    // Only what a match starting before `before` can cover is searched; the
    // characters beyond it still say whether a word goes on.
    TextView text = whole;
    if (before >= 0) {
        // With `before` 10 and n 3, the view ends at 12, so the last start that fits is 9. `whole`
        // still supplies the units past the view for the word and pair checks.
        text.size = std::min(whole.size, std::max(before, from) + n - 1);
        text.head_size = std::min(text.head_size, text.size);
    }
    const auto accepted = [&](qsizetype at) {
        if (halves_ && (splits_pair(whole, at) || splits_pair(whole, at + n)))
            return false;
        return !options_.whole_words || (!is_word_before(whole, at) && !is_word_at(whole, at + n));
    };
    const QStringView head(text.head, text.head_size);
    // Matches lying wholly in the head are found first and in order; next_in() gives -1 once no
    // whole match fits in the head.
    for (qsizetype at = next_in(head, from); at >= 0; at = next_in(head, at + 1)) {
        if (accepted(at))
            return { at, at + n };
    }
    // Matches that reach over the gap, from a small copy of its sides.
    const qsizetype first = std::max(from, text.head_size - n + 1);
    const qsizetype end = std::min(text.size, text.head_size + n - 1);
    if (first < text.head_size && end - first >= n) {
        const QString across = text.text(first, end);
        // Only starts still inside the head are taken from the copy; later starts are found in the
        // tail.
        for (qsizetype k = next_in(across, 0); k >= 0 && first + k < text.head_size;
             k = next_in(across, k + 1)) {
            if (accepted(first + k))
                return { first + k, first + k + n };
        }
    }
    const QStringView tail(text.tail, text.size - text.head_size);
    // `from` is turned into a tail offset; a `from` inside the head starts the tail at 0.
    for (qsizetype k = next_in(tail, std::max<qsizetype>(0, from - text.head_size)); k >= 0;
         k = next_in(tail, k + 1)) {
        if (accepted(text.head_size + k))
            return { text.head_size + k, text.head_size + k + n };
    }
    return {};
}

// Stretches are searched in the reverse of next_plain()'s order (tail, gap copy, head), so the
// first match accepted is the last one in the text.
TextMatch SearchPattern::previous_plain(const TextView &text, qsizetype before) const
{
    const qsizetype n = text_.size();
    if (n == 0 || options_.regular_expression)
        return {};
    const Qt::CaseSensitivity cs = options_.match_case ? Qt::CaseSensitive : Qt::CaseInsensitive;
    const auto accepted = [&](qsizetype at) {
        if (halves_ && (splits_pair(text, at) || splits_pair(text, at + n)))
            return false;
        return !options_.whole_words || (!is_word_before(text, at) && !is_word_at(text, at + n));
    };
    // The last start that may come back from `stretch`, or -1.
    const auto last_in = [&](QStringView stretch, qsizetype latest) -> qsizetype {
        // A start later than the stretch size minus n could not hold the whole pattern.
        latest = std::min(latest, stretch.size() - n);
        if (latest < 0)
            return -1;
        return stretch.lastIndexOf(QStringView(text_), latest, cs);
    };
    // `latest` is the last start allowed: one before `before`, or the last place the pattern still
    // fits.
    const qsizetype latest = std::min(before - 1, text.size - n);
    if (latest < 0)
        return {};
    const QStringView tail(text.tail, text.size - text.head_size);
    // When `latest` lies in the head, the tail offset is negative and last_in() skips the tail.
    for (qsizetype k = last_in(tail, latest - text.head_size); k >= 0; k = last_in(tail, k - 1)) {
        if (accepted(text.head_size + k))
            return { text.head_size + k, text.head_size + k + n };
    }
    const qsizetype first = std::max<qsizetype>(0, text.head_size - n + 1);
    const qsizetype end = std::min(text.size, text.head_size + n - 1);
    if (first < text.head_size && end - first >= n && first <= latest) {
        const QString across = text.text(first, end);
        // Starts are capped at the head's last unit and at `latest` before being turned into
        // offsets of the copy.
        for (qsizetype k = last_in(across, std::min(latest, text.head_size - 1) - first); k >= 0;
             k = last_in(across, k - 1)) {
            if (accepted(first + k))
                return { first + k, first + k + n };
        }
    }
    const QStringView head(text.head, text.head_size);
    for (qsizetype at = last_in(head, latest); at >= 0; at = last_in(head, at - 1)) {
        if (accepted(at))
            return { at, at + n };
    }
    return {};
}

SearchStatus SearchPattern::each(QStringView text, qsizetype from, qsizetype to,
    const std::function<bool(TextMatch)> &found, StopFlag stop) const
{
    if (!is_usable())
        return SearchStatus::none;
    // A match may start at the very end only when the end is asked for.
    const auto inside = [&](qsizetype at) { return at < to || (at == to && to == text.size()); };
    qsizetype at = std::max<qsizetype>(from, 0);
    SearchStatus result = SearchStatus::none;
    // The loop runs while `at` is at most the size, so an empty match at the end is still tried.
    while (at <= text.size()) {
        // The flag is read before each match, so a stop takes effect between matches and never
        // inside one.
        if (stop && stop->load(std::memory_order_relaxed))
            return SearchStatus::cancelled;
        TextMatch m;
        const SearchStatus status = next(text, at, m);
        if (status == SearchStatus::too_complex)
            return status;
        if (status == SearchStatus::none || !inside(m.from))
            break;
        result = SearchStatus::found;
        // When `found` stops the walk, a match was still seen, so the result stays found.
        if (!found(m))
            break;
        // After an empty match the search steps one code point on, so the loop advances and never
        // resumes inside a pair.
        at = m.to > m.from ? m.to : step_over(text, m.to);
    }
    return result;
}

void SearchPattern::each_plain(const TextView &text, qsizetype from, qsizetype to,
    const std::function<bool(TextMatch)> &found) const
{
    // Each search resumes at the previous match's end; plain matches are as long as a non-empty
    // pattern, so this always advances.
    for (TextMatch m = next_plain(text, from, to); m.found(); m = next_plain(text, m.to, to)) {
        if (!found(m))
            return;
    }
}

QString SearchPattern::replacement(QStringView text, TextMatch match, const QString &with) const
{
    // A plain pattern uses `with` exactly as typed, with no escapes expanded.
    if (!options_.regular_expression)
        return with;
    // The expression is run again, anchored at the match's start, to recover its captures; if it
    // no longer matches there, the replacement is empty.
    const QRegularExpressionMatch m = regex_.match(text, match.from,
        QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption | unchecked);
    QString out;
    if (m.hasMatch())
        append_expanded(out, m, with);
    return out;
}

} // namespace pagewright
