/*
 * Checks SearchPattern's plain and regular-expression search in both directions, Replace All
 * through replace_every, and the MatchTally that counts matches in batches. Plain searches and
 * replacements also run on a TextStore whose gap fill_with_gap_at moves to every place, so a
 * result must not depend on where the gap stands. Rows give text, pattern, option bits and the
 * expected half-open span in UTF-16 units, with -1 for no match. Other tests pin down the error
 * text of a broken expression, the too_complex and cancelled statuses, the refusal of \C, and how
 * a tally's stops rebuild exact counts.
 */
#include "escaped_text.h"
#include "search/match_tally.h"
#include "search/text_replace.h"
#include "search/text_search.h"
#include "text/text_store.h"

#include <QTest>

using namespace pagewright;
using pagewright::testing::escaped;
using namespace Qt::StringLiterals;

namespace {

// Option bits, so a row can combine them: regex | whole_words is 6, and options_of turns the sum
// back into SearchOptions fields.
constexpr int plain = 0;
constexpr int match_case = 1;
constexpr int whole_words = 2;
constexpr int regex = 4;

// Each field is set from its own bit; plain, being 0, leaves all three false.
SearchOptions options_of(int flags)
{
    SearchOptions o;
    o.match_case = flags & match_case;
    o.whole_words = flags & whole_words;
    o.regular_expression = flags & regex;
    return o;
}

// A store holding `text` whose gap stands at `gap`: the character before it
// was the last one put in.
void fill_with_gap_at(TextStore &store, const QString &text, qsizetype gap)
{
    // At gap 0 nothing needs inserting, so the text is assigned whole.
    if (gap == 0) {
        store.assign(text);
        return;
    }
    // Otherwise the character before the gap is taken out, the rest assigned, and that one
    // character put back with replace: "abc" at gap 2 assigns "ac" and then inserts "b" at 1.
    QString without = text;
    without.remove(gap - 1, 1);
    store.assign(without);
    store.replace(gap - 1, 0, QStringView(text).mid(gap - 1, 1));
}

// A missing match prints "none" and a found one "[from, to)", so a failed QCOMPARE shows both
// spans readably.
QString shown(TextMatch m) { return m.found() ? u"[%1, %2)"_s.arg(m.from).arg(m.to) : u"none"_s; }

} // namespace

class TextSearchTest : public QObject
{
    Q_OBJECT

private slots:
    void finds_data();
    void finds();
    void replaces_data();
    void replaces();
    void regex_errors_in_qts_words();
    void runaway_backtracking_is_too_complex();
    void each_gives_matches_in_order_and_stops();
    void one_unit_escapes_are_refused_data();
    void one_unit_escapes_are_refused();
    void a_tally_keeps_places_not_matches_data();
    void a_tally_keeps_places_not_matches();
};

void TextSearchTest::finds_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<int>("flags");
    QTest::addColumn<bool>("forwards");
    QTest::addColumn<int>("from");
    // -1 marks a row with no match; expected_to is then -1 as well.
    QTest::addColumn<int>("expected_from"); // -1: none
    QTest::addColumn<int>("expected_to");

    const bool next = true;
    const bool back = false;
    // Without match_case, "Foo" finds "foo" at [2, 5); with it, only the exact "FOO" at [6, 9)
    // counts.
    QTest::newRow("case ignored") << u"a foo FOO"_s << u"Foo"_s << plain << next << 0 << 2 << 5;
    QTest::newRow("match case") << u"a foo FOO"_s << u"FOO"_s << match_case << next << 0 << 6 << 9;
    QTest::newRow("match case, none")
        << u"a foo"_s << u"Foo"_s << match_case << next << 0 << -1 << -1;
    // A match starting at from itself is taken; from 4 is past the second "ab"'s start, so nothing
    // is found.
    QTest::newRow("at the cursor") << u"ab ab"_s << u"ab"_s << plain << next << 3 << 3 << 5;
    QTest::newRow("after the cursor only")
        << u"ab ab"_s << u"ab"_s << plain << next << 4 << -1 << -1;
    QTest::newRow("whole words skip a part")
        << u"concat cat"_s << u"cat"_s << whole_words << next << 0 << 7 << 10;
    // Underscore and digits are word characters, so "_cat", "cat_" and "cat2" are skipped and only
    // a "cat" standing alone counts.
    QTest::newRow("whole words, underscore is a word character")
        << u"_cat cat_ cat"_s << u"cat"_s << whole_words << next << 0 << 10 << 13;
    QTest::newRow("whole words at both ends")
        << u"cat"_s << u"cat"_s << whole_words << next << 0 << 0 << 3;
    QTest::newRow("whole words, digits count")
        << u"cat2 cat"_s << u"cat"_s << whole_words << next << 0 << 5 << 8;
    // Spans count UTF-16 units: the emoji takes two, so "b" is at [2, 3). The emoji is no word
    // character, but the letter outside the BMP is, so the "b" after it is not a whole word.
    QTest::newRow("whole words, after an emoji")
        << u"😀b"_s << u"b"_s << whole_words << next << 0 << 2 << 3;
    QTest::newRow("whole words, after a letter outside the BMP")
        << u"𐐨b"_s << u"b"_s << whole_words << next << 0 << -1 << -1;
    // The kana after "漢字" give no word break, so whole-word search finds nothing there.
    QTest::newRow("whole words, CJK runs on")
        << u"漢字です"_s << u"漢字"_s << whole_words << next << 0 << -1 << -1;
    QTest::newRow("CJK") << u"かな漢字です"_s << u"漢字"_s << plain << next << 0 << 2 << 4;
    QTest::newRow("CJK backwards") << u"漢字か漢字"_s << u"漢字"_s << plain << back << 3 << 0 << 2;
    QTest::newRow("emoji") << u"a😀b😀"_s << u"😀"_s << plain << next << 1 << 1 << 3;
    // From 2, inside the first emoji's pair, that emoji is not taken and the second is found at
    // [4, 6).
    QTest::newRow("emoji, from inside a pair")
        << u"a😀b😀"_s << u"😀"_s << plain << next << 2 << 4 << 6;
    // A lone half in the field never takes one half of a pair of the text.
    const QString low(QChar(0xDE00));
    const QString high(QChar(0xD83D));
    // The lone low half skips the one inside the emoji at [1, 3) and matches the lone one at [3,
    // 4).
    QTest::newRow("a lone low half, not inside a pair")
        << (u"😀x"_s + low) << low << match_case << next << 0 << 3 << 4;
    QTest::newRow("a lone high half, not inside a pair, backwards")
        << (high + u"x😀"_s) << (high) << match_case << back << 4 << 0 << 1;
    // "a" plus a high half could match only by taking the high half of the emoji after "a", so
    // nothing is found.
    QTest::newRow("a pattern ending with a high half, none but inside a pair")
        << u"xa😀"_s << (u"a"_s + high) << match_case << next << 0 << -1 << -1;
    // Case folding reaches beyond the BMP: the capital finds its small letter at [1, 3).
    QTest::newRow("case folded outside the BMP")
        << u"x𐐨"_s << u"𐐀"_s << plain << next << 0 << 1 << 3;
    QTest::newRow("at the very end") << u"the end"_s << u"end"_s << plain << next << 0 << 4 << 7;
    // Backwards from 7 a match that ends at from is taken, giving [4, 7); from 3 in "ab ab" only
    // the "ab" at [0, 2) lies before the cursor.
    QTest::newRow("at the very end, backwards")
        << u"end end"_s << u"end"_s << plain << back << 7 << 4 << 7;
    QTest::newRow("backwards, before the cursor only")
        << u"ab ab"_s << u"ab"_s << plain << back << 3 << 0 << 2;
    QTest::newRow("backwards, none before")
        << u"ab ab"_s << u"ab"_s << plain << back << 0 << -1 << -1;
    QTest::newRow("backwards, whole words")
        << u"cat concat x"_s << u"cat"_s << whole_words << back << 12 << 0 << 3;
    // An empty field finds nothing in either mode, not an empty match at every place.
    QTest::newRow("empty field") << u"abc"_s << QString() << plain << next << 0 << -1 << -1;
    QTest::newRow("empty field, regular expression")
        << u"abc"_s << QString() << regex << next << 0 << -1 << -1;
    QTest::newRow("pattern longer than the text")
        << u"ab"_s << u"abc"_s << plain << next << 0 << -1 << -1;
    QTest::newRow("a line feed in a plain pattern")
        << u"a\nb"_s << u"a\nb"_s << plain << next << 0 << 0 << 3;

    QTest::newRow("regex") << u"cut cot"_s << u"c[aeiou]t"_s << regex << next << 1 << 4 << 7;
    QTest::newRow("regex, case ignored") << u"xABC"_s << u"abc"_s << regex << next << 0 << 1 << 4;
    QTest::newRow("regex, match case")
        << u"abc ABC"_s << u"ABC"_s << (regex | match_case) << next << 0 << 4 << 7;
    // Expressions run over the whole text, not line by line: "a\nb" spans the line feed, "^"
    // matches after it at 3, and "$" matches at the very end.
    QTest::newRow("regex across lines") << u"xa\nb"_s << u"a\\nb"_s << regex << next << 0 << 1 << 4;
    QTest::newRow("regex, ^ at each line")
        << u"ab\ncd"_s << u"^c"_s << regex << next << 0 << 3 << 4;
    QTest::newRow("regex, $ at the very end")
        << u"ab\nend"_s << u"d$"_s << regex << next << 0 << 5 << 6;
    QTest::newRow("regex, whole words")
        << u"cats cat"_s << u"ca."_s << (regex | whole_words) << next << 0 << 5 << 8;
    // The look-behind sees the "a" before from, so "b" at [1, 2) is found even though the search
    // starts at 1.
    QTest::newRow("regex, look-behind sees before the cursor")
        << u"ab"_s << u"(?<=a)b"_s << regex << next << 1 << 1 << 2;
    // "." takes a whole surrogate pair, so "x.y" covers four units, [0, 4).
    QTest::newRow("regex, an emoji is one character")
        << u"x😀y"_s << u"x.y"_s << regex << next << 0 << 0 << 4;
    QTest::newRow("regex, CJK word characters")
        << u"— 漢字 —"_s << u"\\w+"_s << regex << next << 0 << 2 << 4;
    // Backwards from 6, "a3", which starts at 6, is not taken; "a2" at [3, 5) is.
    QTest::newRow("regex backwards") << u"a1 a2 a3"_s << u"a\\d"_s << regex << back << 6 << 3 << 5;
    QTest::newRow("regex backwards, none")
        << u"a1 a2"_s << u"a\\d"_s << regex << back << 0 << -1 << -1;
}

// Plain patterns are also searched on the store with its gap at every place,
// as the pane holds its text.
void TextSearchTest::finds()
{
    QFETCH(QString, text);
    QFETCH(QString, pattern);
    QFETCH(int, flags);
    QFETCH(bool, forwards);
    QFETCH(int, from);
    QFETCH(int, expected_from);
    QFETCH(int, expected_to);
    const SearchPattern p(pattern, options_of(flags));
    // Every row's pattern must build without error; an error here means the row itself is wrong.
    QVERIFY2(p.error().isEmpty(), qPrintable(p.error()));
    const TextMatch expected
        = expected_from < 0 ? TextMatch() : TextMatch { expected_from, expected_to };

    TextMatch found;
    const SearchStatus status
        = forwards ? p.next(text, from, found) : p.previous(text, from, found);
    QCOMPARE(shown(found), shown(expected));
    // The status must be found exactly when a span is expected, and none otherwise.
    QCOMPARE(status, expected.found() ? SearchStatus::found : SearchStatus::none);

    // Only plain patterns have next_plain and previous_plain over a store view, so regex rows end
    // here.
    if (flags & regex)
        return;
    // The gap runs from 0 to text.size() inclusive; store.text() is compared first, so a later
    // failure comes from the search and not from the fill.
    for (qsizetype gap = 0; gap <= text.size(); ++gap) {
        TextStore store;
        fill_with_gap_at(store, text, gap);
        QCOMPARE(store.text(), text);
        const TextMatch m
            = forwards ? p.next_plain(store.view(), from) : p.previous_plain(store.view(), from);
        if (!(m == expected))
            QFAIL(qPrintable(u"gap at %1: %2, not %3"_s.arg(gap).arg(shown(m), shown(expected))));
    }
}

void TextSearchTest::replaces_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<int>("flags");
    QTest::addColumn<QString>("with");
    QTest::addColumn<QString>("expected"); // the text after, or the same when nothing matched
    QTest::addColumn<int>("count");

    QTest::newRow("plain") << u"a-b-c"_s << u"-"_s << plain << u"+"_s << u"a+b+c"_s << 2;
    QTest::newRow("plain, longer") << u"a-b"_s << u"-"_s << plain << u"<->"_s << u"a<->b"_s << 1;
    QTest::newRow("empty replacement")
        << u"a-b-c"_s << u"-"_s << plain << QString() << u"abc"_s << 2;
    // In plain mode the replacement is taken literally: "\1" and "\\" stay as typed.
    QTest::newRow("plain keeps backslashes")
        << u"x"_s << u"x"_s << plain << u"\\1\\\\"_s << u"\\1\\\\"_s << 1;
    QTest::newRow("case ignored") << u"Foo foo"_s << u"foo"_s << plain << u"x"_s << u"x x"_s << 2;
    QTest::newRow("whole words") << u"cat concat cat"_s << u"cat"_s << whole_words << u"dog"_s
                                 << u"dog concat dog"_s << 2;
    QTest::newRow("emoji") << u"😀a😀"_s << u"😀"_s << plain << u"x"_s << u"xax"_s << 2;
    QTest::newRow("CJK") << u"漢字と漢字"_s << u"漢字"_s << plain << u"かんじ"_s
                         << u"かんじとかんじ"_s << 2;
    QTest::newRow("match at the very end")
        << u"abc"_s << u"c"_s << plain << u"d"_s << u"abd"_s << 1;
    QTest::newRow("the whole text") << u"abc"_s << u"abc"_s << plain << QString() << QString() << 1;
    QTest::newRow("no match") << u"abc"_s << u"x"_s << plain << u"y"_s << u"abc"_s << 0;
    QTest::newRow("captures") << u"john smith"_s << u"(\\w+) (\\w+)"_s << regex << u"\\2 \\1"_s
                              << u"smith john"_s << 1;
    // With nine groups "\9" is the ninth, so "\9\1" gives "ia".
    QTest::newRow("ninth capture") << u"abcdefghi"_s << u"(a)(b)(c)(d)(e)(f)(g)(h)(i)"_s << regex
                                   << u"\\9\\1"_s << u"ia"_s << 1;
    // "\\" in the replacement is one backslash, so "\\1" gives the two characters "\1" and not
    // group 1.
    QTest::newRow("double backslash") << u"a"_s << u"a"_s << regex << u"\\\\1"_s << u"\\1"_s << 1;
    QTest::newRow("a group that is not there stays as typed")
        << u"ab"_s << u"(a)"_s << regex << u"\\2"_s << u"\\2b"_s << 1;
    // An optional group that took no part in the match puts nothing in: "[\1]" becomes "[]".
    QTest::newRow("group that took no part is empty")
        << u"b"_s << u"(a)?b"_s << regex << u"[\\1]"_s << u"[]"_s << 1;
    QTest::newRow("regex, empty replacement")
        << u"a1b22"_s << u"\\d+"_s << regex << QString() << u"ab"_s << 2;
    QTest::newRow("regex across lines")
        << u"a\nb\nc"_s << u"\\n"_s << regex << u" "_s << u"a b c"_s << 2;
    // "^" matches empty at 0 and just after the line feed, giving two insertions.
    QTest::newRow("regex, empty matches at line starts")
        << u"a\nb"_s << u"^"_s << regex << u"> "_s << u"> a\n> b"_s << 2;
    // After an empty match the search steps a whole character, so "-" goes before and after the
    // emoji and never between its halves.
    QTest::newRow("regex, empty matches step over surrogate pairs")
        << u"😀"_s << u"x*"_s << regex << u"-"_s << u"-😀-"_s << 2;
}

void TextSearchTest::replaces()
{
    QFETCH(QString, text);
    QFETCH(QString, pattern);
    QFETCH(int, flags);
    QFETCH(QString, with);
    QFETCH(QString, expected);
    QFETCH(int, count);
    const SearchPattern p(pattern, options_of(flags));
    // The count must hold with the gap at any place; text and status are checked only when
    // something matched.
    for (qsizetype gap = 0; gap <= text.size(); ++gap) {
        TextStore store;
        fill_with_gap_at(store, text, gap);
        const Replaced r = replace_every(store.view(), p, with);
        QCOMPARE(r.count, count);
        if (count > 0) {
            QCOMPARE(escaped(r.text), escaped(expected));
            QCOMPARE(r.status, SearchStatus::found);
        }
    }
    // One match replaced alone gives what Replace All puts there.
    TextMatch first;
    // For rows with one match, splicing p.replacement for the first match into the text must give
    // what replace_every gives.
    if (p.next(text, 0, first) == SearchStatus::found && count == 1) {
        const QString one
            = text.left(first.from) + p.replacement(text, first, with) + text.mid(first.to);
        QCOMPARE(escaped(one), escaped(expected));
    }
}

void TextSearchTest::regex_errors_in_qts_words()
{
    // The unbalanced "(" makes the pattern unusable, and its error must be Qt's errorString with
    // the offset from a QRegularExpression built on the same text.
    const SearchPattern p(u"ab(c"_s, options_of(regex));
    QVERIFY(!p.is_usable());
    const QRegularExpression qt(u"ab(c"_s);
    QCOMPARE(p.error(), u"%1 at position %2"_s.arg(qt.errorString()).arg(qt.patternErrorOffset()));
    TextMatch m;
    // An unusable pattern finds nothing and replaces nothing.
    QCOMPARE(p.next(u"ab(c"_s, 0, m), SearchStatus::none);
    QCOMPARE(replace_every(TextView(u"ab(c"_s), p, u"x"_s).count, 0);
    // The whole-word guard makes no broken pattern whole.
    QVERIFY(!SearchPattern(u"a)(b"_s, options_of(regex | whole_words)).is_usable());
    // Plain text is never an expression.
    QVERIFY(SearchPattern(u"ab(c"_s, options_of(plain)).is_usable());
}

void TextSearchTest::runaway_backtracking_is_too_complex()
{
    // A hundred thousand "a" followed by "b" before the line feed keep "$" from matching after the
    // a's, so the nested repeat backtracks without end; next, each and replace_every must all
    // report too_complex.
    const QString line = QString(100000, u'a') + u"b\nnext line"_s;
    const SearchPattern p(u"(a+)+$"_s, options_of(regex));
    TextMatch m;
    QCOMPARE(p.next(line, 0, m), SearchStatus::too_complex);
    QCOMPARE(
        p.each(line, 0, line.size(), [](TextMatch) { return true; }), SearchStatus::too_complex);
    QCOMPARE(replace_every(TextView(line), p, u"x"_s).status, SearchStatus::too_complex);
    // The same pattern over a line it matches at once is an ordinary match.
    const QString fine = QString(1000, u'a') + u"\nb"_s;
    QCOMPARE(p.next(fine, 0, m), SearchStatus::found);
    // With the line feed right after the a's, "$" matches at once, giving [0, 1000).
    QCOMPARE(shown(m), shown({ 0, 1000 }));
}

void TextSearchTest::each_gives_matches_in_order_and_stops()
{
    const QString text = u"ab ab ab ab"_s;
    const SearchPattern p(u"ab"_s, options_of(plain));
    QList<qsizetype> starts;
    // each over [1, 9) gives only matches starting at 3 and 6: the one at 0 starts before 1 and
    // the one at 9 does not start before 9.
    p.each(text, 1, 9, [&](TextMatch m) {
        starts << m.from;
        return true;
    });
    QCOMPARE(starts, QList<qsizetype>({ 3, 6 }));
    starts.clear();
    // Returning false stops each: once two starts are held the callback says stop, so the match at
    // 6 is never given.
    p.each(text, 0, text.size(), [&](TextMatch m) {
        starts << m.from;
        return starts.size() < 2;
    });
    QCOMPARE(starts, QList<qsizetype>({ 0, 3 }));
    // The same on the store, its gap anywhere, as the marks ask for what is painted.
    for (qsizetype gap = 0; gap <= text.size(); ++gap) {
        TextStore store;
        fill_with_gap_at(store, text, gap);
        starts.clear();
        p.each_plain(store.view(), 1, 9, [&](TextMatch m) {
            starts << m.from;
            return true;
        });
        QCOMPARE(starts, QList<qsizetype>({ 3, 6 }));
        // A match must start before the limit: with 3 the "ab" at 3 is left out, with 4 it is
        // found even though it ends at 5.
        QCOMPARE(shown(p.next_plain(store.view(), 1, 3)), u"none"_s);
        QCOMPARE(shown(p.next_plain(store.view(), 1, 4)), u"[3, 5)"_s);
    }
    // A stop flag already set makes each return cancelled; the flag is read through a pointer so
    // another thread can set it.
    const std::atomic<bool> stop { true };
    QCOMPARE(p.each(
                 text, 0, text.size(), [](TextMatch) { return true; }, &stop),
        SearchStatus::cancelled);
}

void TextSearchTest::one_unit_escapes_are_refused_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("refused");
    // \C is refused wherever it acts as an escape, also after a \Q...\E stretch; an escaped
    // backslash before C, \C inside \Q...\E, C after \c and a plain C are not that escape.
    QTest::newRow("\\C alone") << u"\\C"_s << true;
    QTest::newRow("\\C repeated, after a letter") << u"a\\C+"_s << true;
    QTest::newRow("after a quoted stretch") << u"\\Qa\\E\\C"_s << true;
    QTest::newRow("a backslash quoted, then \\C") << u"\\Q\\\\E\\C"_s << true;
    QTest::newRow("an escaped backslash and C") << u"\\\\C"_s << false;
    QTest::newRow("inside \\Q...\\E") << u"\\Q\\C\\E"_s << false;
    QTest::newRow("\\cC is control-C") << u"\\cC"_s << false;
    QTest::newRow("\\c\\ then C") << u"\\c\\C"_s << false;
    QTest::newRow("a capital C") << u"[A-C]C"_s << false;
}

// \C takes one UTF-16 unit, half of a pair maybe: a replacement with it
// would leave a character that no file can hold.
void TextSearchTest::one_unit_escapes_are_refused()
{
    QFETCH(QString, pattern);
    QFETCH(bool, refused);
    SearchOptions regex;
    regex.regular_expression = true;
    const SearchPattern p(pattern, regex);
    // A refused pattern's error starts with that phrase and it is unusable; replace_every on it
    // then counts nothing and leaves its text empty.
    QCOMPARE(p.error().startsWith(u"\\C is refused"_s), refused);
    QCOMPARE(p.is_usable(), !refused);
    if (refused) {
        const Replaced done = replace_every(TextView(u"a😀b"_s), p, u"-"_s);
        QCOMPARE(done.count, 0);
        QVERIFY(done.text.isEmpty());
    }
}

void TextSearchTest::a_tally_keeps_places_not_matches_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("regex");
    // The rows are large: 40000 repeats of "xxab😀" give 200000 units with an empty or one-letter
    // match at nearly every place, so stops and near entries must stay few while every match is
    // counted.
    QTest::newRow("empty matches at every character")
        << u"xxab😀"_s.repeated(40000) << u"x*"_s << true;
    QTest::newRow("a one-letter plain pattern, dense")
        << u"aab"_s.repeated(50000) << u"a"_s << false;
    QTest::newRow("sparse matches")
        << (QString(100000, u'.') + u"needle"_s).repeated(3) << u"needle"_s << false;
    QTest::newRow("none") << QString(200000, u'.') << u"z"_s << false;
}

// Whatever the pattern, the tally holds a stop per few thousand matches or
// 64K units and the matches of its stretch only; from any stop the matches
// after it are counted again to the exact place of every match.
void TextSearchTest::a_tally_keeps_places_not_matches()
{
    QFETCH(QString, text);
    QFETCH(QString, pattern);
    QFETCH(bool, regex);
    SearchOptions options;
    options.regular_expression = regex;
    options.match_case = true;
    const SearchPattern p(pattern, options);
    std::vector<TextMatch> every;
    // every holds all matches in order, the reference that counts and ranks are checked against.
    p.each(text, 0, text.size(), [&](TextMatch m) {
        every.push_back(m);
        return true;
    });
    const qsizetype near_from = text.size() / 3;
    const qsizetype near_to = near_from + 1000;
    // worker ranks matches near [near_from, near_to] one by one; each match goes in with the place
    // resume_after gives for it.
    MatchTally worker(near_from, near_to);
    MatchTally tally;
    qsizetype handed = 0;
    for (const TextMatch &m : every) {
        worker.add(m, resume_after(text, m));
        // In batches, as the worker hands them over.
        if (++handed % 1000 == 0)
            worker.hand_over(tally);
    }
    // The last hand_over sends what is left after the final full batch of 1000.
    worker.hand_over(tally);
    QCOMPARE(tally.total(), qsizetype(every.size()));
    // Stops are bounded by one per stop_units of text plus one per stop_matches matches, plus one.
    QVERIFY(qsizetype(tally.stops().size())
        <= text.size() / MatchTally::stop_units + tally.total() / MatchTally::stop_matches + 1);
    // The near list holds at most one entry per place of the near range.
    QVERIFY(qsizetype(tally.near().size()) <= near_to - near_from + 1);
    // before(at) counts matches starting before at by binary search, since every is sorted by
    // from.
    const auto before = [&](qsizetype at) {
        return qsizetype(std::lower_bound(every.begin(), every.end(), at,
                             [](const TextMatch &m, qsizetype a) { return m.from < a; })
            - every.begin());
    };
    // Places are sampled every 7919 units; stop.before plus the matches from stop.at that start
    // before at must equal the true count, and the callback stops at the first match at or past
    // at.
    for (qsizetype at = 0; at <= text.size(); at += 7919) {
        const MatchTally::Stop stop = tally.stop_before(at);
        QVERIFY(stop.at <= at);
        qsizetype counted = stop.before;
        p.each(text, stop.at, at, [&](TextMatch m) {
            counted += m.from < at;
            return m.from < at;
        });
        QCOMPARE(counted, before(at));
    }
    // Inside the near range rank_near gives the exact count at every 97th place; just before
    // near_from it gives -1.
    for (qsizetype at = near_from; at <= near_to; at += 97)
        QCOMPARE(tally.rank_near(at, text.size()), before(at));
    QCOMPARE(tally.rank_near(near_from - 1, text.size()), -1);
}

QTEST_GUILESS_MAIN(TextSearchTest)
#include "tst_text_search.moc"
