/*
 * Tests a scanner that splits a text into tag, attribute, string and comment ranges. It checks the
 * scanner against a regular-expression reference, against hand-written cases and against a UTF-8
 * listing, both as a function and as the separate pagewright-ranges executable. Random texts from
 * fixed-seed generators drive three checks: a whole scan matches the reference; a rescan after an
 * edit matches a fresh scan and keeps the classes of unreported characters; and a scan fed one
 * prefix at a time agrees with the whole text up to its settled point. describe turns ranges into
 * comparable lines and classes_of turns them into per-unit bit masks. Failures print the escaped
 * text before comparing.
 */
#include "content/page_template.h"
#include "escaped_text.h"
#include "regex_reference.h"
#include "syntax/highlight_scan.h"
#include "syntax/ranges_listing.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

using namespace pagewright;
using pagewright::testing::escaped;
using pagewright::testing::regex_scan;
using namespace Qt::StringLiterals;

namespace {

// One line per range, "CLASS START END TEXT", classes in configuration order.
QStringList describe(const QString &text, const HighlightRanges &ranges)
{
    // QStringList equality is element by element, so two scans must agree on the order of ranges
    // within each class as well as on their contents.
    QStringList lines;
    // TEXT is the slice of UTF-16 units from start to end. For "a < b > c" a tag from 2 to 7 gives
    // "tag 2 7 < b >".
    const auto add = [&](const char *name, const std::vector<TextRange> &list) {
        for (const TextRange &r : list)
            lines << QStringLiteral("%1 %2 %3 %4")
                         .arg(QLatin1String(name))
                         .arg(r.start)
                         .arg(r.end)
                         .arg(text.mid(r.start, r.end - r.start));
    };
    add("tag", ranges.tag);
    add("attr", ranges.attr);
    add("string", ranges.string);
    add("comment", ranges.comment);
    return lines;
}

// Markup characters, ASCII and other scripts' letters and numbers (letters
// and digits outside the BMP among them), and characters that are not word
// characters although they look close: a combining mark, a connector other
// than the underscore, an emoji.
QString random_text(QRandomGenerator &random, int most_pieces)
{
    // Repeated entries weight the draw toward "<", ">" and "=". Multi-unit pieces such as "<!--"
    // and "<a " make comments and tags far likelier than single characters would.
    static const QStringList alphabet = {
        u"<"_s,
        u"<"_s,
        u"<"_s,
        u">"_s,
        u">"_s,
        u">"_s,
        u"!"_s,
        u"-"_s,
        u"-"_s,
        u"\""_s,
        u"\""_s,
        u"="_s,
        u"="_s,
        u"="_s,
        u" "_s,
        u" "_s,
        u"\n"_s,
        u"\t"_s,
        u"a"_s,
        u"Z"_s,
        u"7"_s,
        u"_"_s,
        u"'"_s,
        u"/"_s,
        u"\u00e9"_s,
        u"\u0436"_s,
        u"\u4e2d"_s,
        u"\u0663"_s,
        u"\u00b2"_s,
        u"\u2167"_s,
        u"\u0301"_s,
        u"\u203f"_s,
        u"\u00a0"_s,
        QString::fromUcs4(U"\U00010400"),
        QString::fromUcs4(U"\U0001D7CE"),
        QString::fromUcs4(U"\U0001F600"),
        u"<!--"_s,
        u"-->"_s,
        u"<a "_s,
        u"x="_s,
    };
    QString text;
    // bounded excludes its limit, so a text has 0 to most_pieces-1 pieces and may be empty. Its
    // length in units can exceed the piece count because of surrogate pairs and multi-character
    // pieces.
    const int pieces = random.bounded(most_pieces);
    for (int i = 0; i < pieces; ++i)
        text += alphabet[random.bounded(alphabet.size())];
    return text;
}

// One byte a character: bit c set when the character lies in a range of
// class c.
QByteArray classes_of(qsizetype length, const HighlightRanges &ranges)
{
    // Offsets are UTF-16 units, and every range must lie below length.
    QByteArray classes(length, 0);
    const auto lists = ranges.lists();
    // Bit c follows the list's position in lists(). A character in two classes, such as a tag
    // inside a comment, has two bits set.
    for (size_t c = 0; c < lists.size(); ++c)
        for (const TextRange &r : *lists[c])
            for (qsizetype i = r.start; i < r.end; ++i)
                classes[i] = char(classes[i] | (1 << c));
    return classes;
}

} // namespace

// QTest runs each private slot as a test, and each *_data slot supplies the rows for the slot of
// the same name without the suffix.
class TestHighlightScan : public QObject
{
    Q_OBJECT

private slots:
    void scan_matches_regular_expressions()
    {
        // A fixed seed makes a failing text reproducible from run to run.
        QRandomGenerator random(20240611);
        for (int round = 0; round < 5000; ++round) {
            const QString text = random_text(random, 90);
            const QStringList actual = describe(text, scan_highlights(text));
            const QStringList expected = describe(text, regex_scan(text));
            // QCOMPARE returns from the slot on failure, so the escaped input is printed first to
            // show which text failed.
            if (actual != expected)
                qWarning("text %d: \"%s\"", round, qPrintable(escaped(text)));
            QCOMPARE(actual, expected);
        }
    }

    // Each text gets one full scan and then eight random edits, each followed by a rescan that
    // must match a scan from scratch.
    void rescan_equals_scan_from_scratch()
    {
        QRandomGenerator random(31337);
        for (int round = 0; round < 1500; ++round) {
            QString text = random_text(random, 60);
            HighlightScan scan;
            scan.scan(text);
            for (int edit = 0; edit < 8; ++edit) {
                const QString before = text;
                const QByteArray before_classes = classes_of(before.size(), scan.ranges());
                // from runs from 0 to the text's size inclusive, so edits at the very end occur.
                // removed is at most 10 and never past the end.
                const qsizetype from = random.bounded(int(text.size()) + 1);
                const qsizetype removed
                    = random.bounded(int(std::min<qsizetype>(10, text.size() - from)) + 1);
                const QString inserted = random_text(random, 4);
                text.replace(from, removed, inserted);
                // Inserting "ab" over one removed unit gives a shift of 1.
                const qsizetype shift = inserted.size() - removed;
                // The document may report a wider stretch than was edited.
                const qsizetype wider_from = std::max<qsizetype>(0, from - random.bounded(3));
                const qsizetype wider_to
                    = std::min<qsizetype>(text.size(), from + inserted.size() + random.bounded(3));

                std::vector<TextRange> changed;
                // rescan gets the edited text, the widened stretch in new offsets and the length
                // change, and fills changed with further stretches it reports.
                scan.rescan(text, wider_from, wider_to, shift, changed);
                const HighlightRanges expected = scan_highlights(text);
                if (describe(text, scan.ranges()) != describe(text, expected))
                    qWarning("round %d edit %d: \"%s\" -> \"%s\"", round, edit,
                        qPrintable(escaped(before)), qPrintable(escaped(text)));
                QCOMPARE(describe(text, scan.ranges()), describe(text, expected));

                // Outside the stretches reported, each character keeps its
                // classes.
                const QByteArray after_classes = classes_of(text.size(), expected);
                QByteArray reported(text.size(), 0);
                // The stretch passed in counts as reported, even if rescan does not list it.
                changed.push_back({ wider_from, wider_to });
                // Clamping lets a reported stretch reach past either end of the text.
                for (const TextRange &r : changed)
                    for (qsizetype i = std::max<qsizetype>(0, r.start);
                         i < std::min<qsizetype>(r.end, text.size()); ++i)
                        reported[i] = 1;
                for (qsizetype i = 0; i < text.size(); ++i) {
                    if (reported[i])
                        continue;
                    // Offsets before wider_from map to themselves, and later ones move back by
                    // shift. With shift 1, new offset 9 is compared with old offset 8. Since
                    // wider_to is at least from plus the inserted size, an unreported offset past
                    // it maps to at least from plus removed, which is inside the old text.
                    const qsizetype old = i < wider_from ? i : i - shift;
                    if (after_classes[i] != before_classes[old])
                        qWarning("round %d edit %d offset %lld", round, edit, (long long)i);
                    QCOMPARE(after_classes[i], before_classes[old]);
                }
            }
        }
    }

    // A text scanned a stretch at a time ends as one scanned whole; before
    // each stretch's settled point its classes are already the whole text's.
    void scan_in_stretches_equals_one_scan()
    {
        QRandomGenerator random(4242);
        for (int round = 0; round < 3000; ++round) {
            const QString text = random_text(random, 90);
            const QByteArray whole = classes_of(text.size(), scan_highlights(text));
            HighlightScan scan;
            // The first scan sees only a prefix of upto units but is told the whole text's length.
            qsizetype upto = random.bounded(int(text.size()) + 1);
            scan.scan(QStringView(text).left(upto), text.size());
            for (;;) {
                const QStringView part = QStringView(text).left(upto);
                const QByteArray got = classes_of(part.size(), scan.ranges());
                // The test demands only that the settled point not pass the scanned end and that
                // classes before it already match the whole scan.
                const qsizetype settled = scan.settled_upto(upto);
                QVERIFY(settled <= upto);
                if (got.left(settled) != whole.left(settled))
                    qWarning("round %d: \"%s\" scanned to %lld", round, qPrintable(escaped(text)),
                        (long long)upto);
                QCOMPARE(got.left(settled), whole.left(settled));
                // An empty text starts with upto at 0, so it gets one check and stops.
                if (upto == text.size())
                    break;
                // next lies between upto+1 and the text's size, so each step adds at least one
                // unit and the loop ends.
                const qsizetype next = upto + 1 + random.bounded(int(text.size() - upto));
                // extend gets the longer prefix and the offset where the previous prefix ended.
                scan.extend(QStringView(text).left(next), upto);
                upto = next;
            }
            QCOMPARE(describe(text, scan.ranges()), describe(text, scan_highlights(text)));
        }
    }

    // Expected lines use describe's format, with classes in tag, attr, string, comment order.
    void edge_cases_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");

        // A lone line feed yields no ranges.
        QTest::newRow("nominal: empty pane") << u"\n"_s << QStringList();
        QTest::newRow("nominal: tag, attribute and string")
            << u"<a href=\"x\">link</a>\n"_s
            << QStringList { u"tag 0 12 <a href=\"x\">"_s, u"tag 16 20 </a>"_s, u"attr 3 7 href"_s,
                   u"string 8 11 \"x\""_s };
        // The "!" in the document type keeps it from being a tag, so the first tag starts at 16.
        QTest::newRow("nominal: document type is no tag")
            << u"<!DOCTYPE html>\n<html lang=\"en\">"_s
            << QStringList { u"tag 16 32 <html lang=\"en\">"_s, u"attr 22 26 lang"_s,
                   u"string 27 31 \"en\""_s };
        // Only "id" counts after the hyphen. "b" is followed by a space before "=", so it is no
        // name.
        QTest::newRow("nominal: names after a hyphen, not before a space")
            << u"<x data-id=1 b =2 c_d=3>"_s
            << QStringList { u"tag 0 24 <x data-id=1 b =2 c_d=3>"_s, u"attr 8 10 id"_s,
                   u"attr 18 21 c_d"_s };
        QTest::newRow("nominal: word before = inside a value")
            << u"<meta content=\"width=device-width\">"_s
            << QStringList { u"tag 0 35 <meta content=\"width=device-width\">"_s,
                   u"attr 6 13 content"_s, u"attr 15 20 width"_s,
                   u"string 14 34 \"width=device-width\""_s };
        QTest::newRow("nominal: tag over several lines")
            << u"<div\n  class=\"a\"\n  id=b>"_s
            << QStringList { u"tag 0 24 <div\n  class=\"a\"\n  id=b>"_s, u"attr 7 12 class"_s,
                   u"attr 19 21 id"_s, u"string 13 16 \"a\""_s };
        // With a "!" between "<" and ">", even inside quotes, neither the tag nor its attribute is
        // reported. Only the string is.
        QTest::newRow("nominal: ! inside a tag")
            << u"<a title=\"Hi!\" x=1>"_s << QStringList { u"string 9 14 \"Hi!\""_s };
        QTest::newRow("nominal: prose") << u"a < b > c"_s << QStringList { u"tag 2 7 < b >"_s };
        // A tag starts at the first "<" of a run, while "<>" with nothing between is no tag.
        QTest::newRow("nominal: < inside a tag, empty <>")
            << u"<<a> <> <<>"_s << QStringList { u"tag 0 4 <<a>"_s, u"tag 8 11 <<>"_s };
        // The quote in Don"t pairs with the first quote of href="u" three lines later, giving a
        // string from 6 to 31. The closing quote of "u" is then left unpaired.
        QTest::newRow("nominal: lone quote pairs lines later")
            << u"<p>Don\"t</p>\n<p>x</p>\n<a href=\"u\">"_s
            << QStringList { u"tag 0 3 <p>"_s, u"tag 8 12 </p>"_s, u"tag 13 16 <p>"_s,
                   u"tag 17 21 </p>"_s, u"tag 22 34 <a href=\"u\">"_s, u"attr 25 29 href"_s,
                   u"string 6 31 \"t</p>\n<p>x</p>\n<a href=\""_s };
        QTest::newRow("nominal: empty string")
            << u"x=\"\""_s << QStringList { u"string 2 4 \"\""_s };
        // Quotes inside a comment still pair for strings, so the string 9 to 17 runs past the
        // comment's end.
        QTest::newRow("nominal: odd quotes inside a comment")
            << u"a\"b\"<!-- \"x -->y\"z"_s
            << QStringList { u"string 1 4 \"b\""_s, u"string 9 17 \"x -->y\""_s,
                   u"comment 4 15 <!-- \"x -->"_s };
        // An unclosed comment yields no comment range, yet the tag inside it is still found.
        QTest::newRow("nominal: comment without closing")
            << u"<!-- never closed <b>"_s << QStringList { u"tag 18 21 <b>"_s };
        // In "<!-->" the closing marker cannot reuse the opening marker's dashes, so it is no
        // comment.
        QTest::newRow("nominal: shortest comment; markers do not share characters")
            << u"<!---->x<!-->"_s << QStringList { u"comment 0 7 <!---->"_s };
        // The comment ends at the first "-->", whatever openings come before it.
        QTest::newRow("nominal: second opening inside a comment")
            << u"<!-- a <!-- b --> c -->"_s << QStringList { u"comment 0 17 <!-- a <!-- b -->"_s };
        QTest::newRow("nominal: comment over lines holding a tag")
            << u"<!--\n<b>\n-->"_s
            << QStringList { u"tag 5 8 <b>"_s, u"comment 0 12 <!--\n<b>\n-->"_s };
        // Offsets count UTF-16 units, so a non-BMP letter spans two. The combining mark is no word
        // character, so only "c" is a name.
        QTest::newRow("nominal: letters of other scripts")
            << QString::fromUcs4(U"<a \U00010400=1 b\u0301c=2 \u540d=3 \U0001D7CE=4>")
            << QStringList { QString::fromUcs4(
                                 U"tag 0 23 <a \U00010400=1 b\u0301c=2 \u540d=3 \U0001D7CE=4>"),
                   QString::fromUcs4(U"attr 3 5 \U00010400"), u"attr 10 11 c"_s,
                   u"attr 14 15 \u540d"_s, QString::fromUcs4(U"attr 18 20 \U0001D7CE") };
        // A regular-expression engine refuses a text with an unpaired
        // surrogate altogether; the scan takes it for a non-word character.
        QTest::newRow("robustness: unpaired surrogate")
            << u"<a \xd800"
               u"b=1 \xdc00\"x\">"_s
            << QStringList { u"tag 0 13 <a \xd800"
                             u"b=1 \xdc00\"x\">"_s,
                   u"attr 4 5 b"_s, u"string 9 12 \"x\""_s };
        // These rows run the scan over about a megabyte with nothing to find, and expect no
        // ranges.
        QTest::newRow("robustness: a megabyte of < without >")
            << QString(1'000'000, u'<') << QStringList();
        QTest::newRow("robustness: a megabyte of < before a !")
            << QString(1'000'000, u'<') + u"!>"_s << QStringList();
        QTest::newRow("robustness: many openings without closing")
            << u"<!-- "_s.repeated(200'000) << QStringList();
    }
    // Rows are checked against fixed expectations rather than the reference, which refuses some of
    // them.
    void edge_cases()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        QCOMPARE(describe(text, scan_highlights(text)), expected);
    }

    // The scan looks at the text a block of units at a time: each token is
    // put at every offset of two blocks and their halves and quarters, from
    // the text's last unit up to well before it, in texts shorter and longer
    // than a block, and read both whole and through a gap at each side of it.
    void token_at_every_block_offset_data()
    {
        QTest::addColumn<QString>("filler"); // repeated before the token and after it
        QTest::addColumn<QString>("token");

        // Using a surrogate pair as filler moves the token two units per step.
        const QString pair = QString::fromUcs4(U"\U0001F600");
        QTest::newRow("nominal: tag with a name and a value") << u"x"_s << u"<a b=\"c\">"_s;
        QTest::newRow("nominal: shortest tag") << u"x"_s << u"<b>"_s;
        QTest::newRow("nominal: ! ends a try") << u"x"_s << u"<a !>"_s;
        QTest::newRow("nominal: > alone, < alone") << u"x"_s << u">x<"_s;
        QTest::newRow("nominal: quote") << u"x"_s << u"\""_s;
        QTest::newRow("nominal: shortest comment") << u"x"_s << u"<!---->"_s;
        // "<" as filler before a long name makes the name straddle block edges as the offset
        // grows.
        QTest::newRow("nominal: name on both sides of a block edge")
            << u"<"_s << u"abcdefghijklmnopqrstuvwxyz=>"_s;
        QTest::newRow("nominal: name of another script on both sides of a block edge")
            << u"<"_s << u"\u540d\u540d\u540d\u540d\u540d\u540d\u540d\u540d\u540d=>"_s;
        QTest::newRow("nominal: after surrogate pairs") << pair << u"<a b=1>\""_s;
        QTest::newRow("nominal: name of surrogate pairs")
            << u"<"_s << QString::fromUcs4(U"\U00010400\U00010400\U00010400=>");
    }
    void token_at_every_block_offset()
    {
        QFETCH(QString, filler);
        QFETCH(QString, token);
        // before grows in filler steps from empty to under 140 units, and after to under 70.
        for (QString before; before.size() < 140; before += filler) {
            for (QString after; after.size() < 70; after += filler) {
                const QString text = before + token + after;
                const QStringList expected = describe(text, regex_scan(text));
                QCOMPARE(describe(text, scan_highlights(text)), expected);
                // The gaps fall at both ends of the text, at the token's start and the unit after
                // it, at the middle and before the last unit. A duplicate gap just repeats a
                // check.
                for (const qsizetype gap : { qsizetype(0), before.size(), before.size() + 1,
                         text.size() / 2, text.size() - 1, text.size() }) {
                    // Units next to each side of the gap that would make
                    // tags and strings of their own if they were read.
                    const QString head = text.left(gap) + QString(64, u'<');
                    const QString tail = QString(64, u'"') + text.mid(gap) + QString(64, u'>');
                    TextView view;
                    view.head = reinterpret_cast<const char16_t *>(head.utf16());
                    view.head_size = gap;
                    // Adding 64 skips the quote guard, so tail points at the text's unit at offset
                    // gap. head and tail outlive the scan, which reads through these pointers.
                    view.tail = reinterpret_cast<const char16_t *>(tail.utf16()) + 64;
                    // size is the whole text's length, so the tail part holds size minus head_size
                    // units.
                    view.size = text.size();
                    HighlightScan scan;
                    scan.scan(view);
                    if (describe(text, scan.ranges()) != expected)
                        qWarning("gap at %lld: \"%s\"", (long long)gap, qPrintable(escaped(text)));
                    QCOMPARE(describe(text, scan.ranges()), expected);
                }
            }
        }
    }

    void template_at_start_up()
    {
        // A final line feed is appended, as in the empty-pane row.
        const QString text = page_template() + u'\n';
        const HighlightRanges ranges = scan_highlights(text);
        const QStringList lines = describe(text, ranges);

        // The document type stays in the plain colour.
        for (const auto *list : { &ranges.tag, &ranges.attr, &ranges.string, &ranges.comment })
            QVERIFY(list->empty() || list->front().start >= 16);
        QVERIFY(lines.contains(u"tag 16 32 <html lang=\"en\">"_s));
        QVERIFY(lines.contains(u"attr 22 26 lang"_s));
        QVERIFY(lines.contains(u"string 27 31 \"en\""_s));

        const QString below = u"<!-- ############## ADD YOUR CONTENT BELOW ############  -->"_s;
        const QString above = u"<!-- ############## ADD YOUR CONTENT ABOVE ############  -->"_s;
        const qsizetype b = text.indexOf(below);
        const qsizetype a = text.indexOf(above);
        // The aggregate keeps only the comment list, so exactly these two comment ranges must
        // appear, in this order.
        QCOMPARE(describe(text, { {}, {}, {}, ranges.comment }),
            QStringList({ u"comment %1 %2 %3"_s.arg(b).arg(b + below.size()).arg(below),
                u"comment %1 %2 %3"_s.arg(a).arg(a + above.size()).arg(above) }));

        // The style sheet holds no double quote and no tag.
        const qsizetype sheet_start = text.indexOf(u"<style>"_s) + 7;
        const qsizetype sheet_end = text.indexOf(u"</style>"_s);
        for (const auto *list : { &ranges.tag, &ranges.attr, &ranges.string })
            for (const TextRange &r : *list)
                QVERIFY(r.end <= sheet_start || r.start >= sheet_end);

        // Inside the viewport's quoted value, "width" is an attribute name.
        const qsizetype width = text.indexOf(u"\"width="_s) + 1;
        QVERIFY(lines.contains(u"attr %1 %2 width"_s.arg(width).arg(width + 5)));
    }

    // A listing has one "CLASS START END" line per range, with offsets counted in code points of
    // the decoded UTF-8. Invalid UTF-8 yields no listing.
    void ranges_listing_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QByteArray>("listing"); // "<invalid>" when refused

        // An empty file gives an empty listing rather than a refusal.
        QTest::newRow("nominal: empty file") << QByteArray() << QByteArray();
        QTest::newRow("nominal: no final line feed added")
            << QByteArray("<b>") << QByteArray("tag 0 3\n");
        QTest::newRow("nominal: classes in order")
            << QByteArray("<!--c--><a b=\"c\">")
            << QByteArray("tag 8 17\nattr 11 12\nstring 13 16\ncomment 0 8\n");
        QTest::newRow("nominal: offsets in code points after a non-BMP letter") << QByteArray(
            "\xf0\x90\x90\x80<b x=\"1\">") << QByteArray("tag 1 10\nattr 4 5\nstring 6 9\n");
        QTest::newRow("nominal: byte-order mark is a character")
            << QByteArray("\xef\xbb\xbf<b>") << QByteArray("tag 1 4\n");
        // The final quote has no partner, so it makes no string.
        QTest::newRow("nominal: carriage returns are characters")
            << QByteArray("<a\r\nb>\"") << QByteArray("tag 0 6\n");
        QTest::newRow("robustness: invalid byte")
            << QByteArray("<b>\xff") << QByteArray("<invalid>");
        QTest::newRow("robustness: overlong encoding")
            << QByteArray("\xc0\xbc") << QByteArray("<invalid>");
        QTest::newRow("robustness: encoded surrogate")
            << QByteArray("\xed\xa0\x80") << QByteArray("<invalid>");
        QTest::newRow("robustness: beyond U+10FFFF")
            << QByteArray("\xf4\x90\x80\x80") << QByteArray("<invalid>");
        QTest::newRow("robustness: sequence cut short at the end")
            << QByteArray("<b>\xe2\x82") << QByteArray("<invalid>");
    }
    void ranges_listing()
    {
        QFETCH(QByteArray, content);
        QFETCH(QByteArray, listing);
        // A refusal arrives as an empty optional and is shown as "<invalid>" for comparison.
        const std::optional<QByteArray> actual = pagewright::ranges_listing(content);
        QCOMPARE(actual.value_or(QByteArray("<invalid>")), listing);
    }

    void ranges_tool_data()
    {
        QTest::addColumn<QByteArray>("content"); // "<none>": no such file
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("out");

        // The tool prints the same listing as the function, with exit code 0.
        QTest::newRow("nominal: offsets in code points") << QByteArray(
            "\xf0\x90\x90\x80<b x=\"1\">") << 0 << QByteArray("tag 1 10\nattr 4 5\nstring 6 9\n");
        // "\xc3" followed by "(" is no valid UTF-8 sequence, so the tool exits with 1 and prints
        // nothing to standard output.
        QTest::newRow("robustness: not UTF-8") << QByteArray("<b>\xc3(</b>") << 1 << QByteArray();
        QTest::newRow("robustness: no such file") << QByteArray("<none>") << 1 << QByteArray();
    }
    void ranges_tool()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, status);
        QFETCH(QByteArray, out);

        // The build puts the tool in src/, next to the tests' own folder.
        const QString tool
            = QCoreApplication::applicationDirPath() + QStringLiteral("/../src/pagewright-ranges");
        QVERIFY2(QFile::exists(tool), "build the target pagewright-ranges first");
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("page.html"));
        if (content != "<none>") {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        QProcess process;
        process.start(tool, { path });
        // waitForFinished waits up to 30 seconds by default and returns false on timeout.
        QVERIFY(process.waitForFinished());
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), status);
        QCOMPARE(process.readAllStandardOutput(), out);
        const QByteArray err = process.readAllStandardError();
        // Success must be silent on standard error. A failure must print exactly one line that
        // names the file.
        if (status == 0) {
            QVERIFY(err.isEmpty());
        } else {
            // One line that names the file.
            QCOMPARE(err.count('\n'), 1);
            QVERIFY(err.endsWith('\n'));
            QVERIFY(err.contains(path.toLocal8Bit()));
        }
    }
};

// QTEST_GUILESS_MAIN creates the QCoreApplication that applicationDirPath needs. The .moc include
// is required because a Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestHighlightScan)
#include "tst_highlight_scan.moc"
