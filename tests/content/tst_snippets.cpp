/*
 * Checks the HTML snippet builders against expected texts built here line by line, so every
 * indent, space and line feed of each snippet is pinned down. Data-driven slots put each builder's
 * result in a string column through `shown`, so an empty optional reads as "(nothing)" and one
 * comparison covers both outcomes. `Lines` and `columns` assemble the expected texts.
 * `largest_accepted` bisects for the largest count a builder still accepts, and `bound_is_exact`
 * pairs it with the text one more item would add, to show the length limit holds to the character.
 * Other slots cover `whole_number`, very large and negative counts, and the too-large warnings
 * under several locales.
 */
#include "content/snippets.h"

#include <QLocale>
#include <QStringList>
#include <QTest>

#include <functional>
#include <limits>

using namespace pagewright;

namespace {

// moc reads "//" inside a raw string as a comment, so texts holding an
// address are written as ordinary escaped literals.
const QString nothing = QStringLiteral("(nothing)");

// Turns a builder's optional result into a string: an empty optional becomes the `nothing` marker,
// so a refused build and a built text can share one QString column.
QString shown(const std::optional<QString> &snippet) { return snippet.value_or(nothing); }

// Builds an expected text line by line: each line is its indent and its text,
// joined with single line feeds and no line feed after the last.
struct Lines
{
    // Each entry is one finished line, with its indent already put in front of its text.
    QStringList lines;
    // An unindented line; calls chain, so `Lines()(a).sp(4, b)(c)` gives "a", "    b" and "c".
    Lines &operator()(const QString &text) { return add(QString(), text); }
    // A line indented by `n` spaces; `sp(8, "</div>")` gives eight spaces and then "</div>".
    Lines &sp(int n, const QString &text) { return add(QString(n, u' '), text); }
    // A line indented by `n` tab characters.
    Lines &tab(int n, const QString &text) { return add(QString(n, u'\t'), text); }
    // The one place lines are appended; it returns `*this` so that every adder can be chained.
    Lines &add(const QString &indent, const QString &text)
    {
        lines.append(indent + text);
        return *this;
    }
    // Joining puts a line feed only between lines, so the text never ends with one. With a single
    // line there is no line feed at all, and with no lines the text is empty.
    operator QString() const { return lines.join(u'\n'); }
};

// Opening line of each column in the flex grid; every column, the last included, uses the same
// line.
const QString flex_column = QStringLiteral(
    R"(<div style="flex: 1; min-width: 200px; background: #f9f9f9; padding: 10px; border-radius: 15px; border: 1px dashed #ccc;">)");
const QString plain_text = QStringLiteral("<p>Enter your content here. These columns are "
                                          "borderless and will stack on mobile devices.</p>");
const QString stack_text
    = QStringLiteral("<p>This content stays side-by-side on desktop but stacks on mobile.</p>");
// Opening line of every divided column except the last; the last one's line is written in the data
// row.
const QString divided_column
    = QStringLiteral(R"(<div class="stack-col" style="border-right: 1px solid #ddd;">)");

// A generated layout of `count` columns: the grid's opening line, then for
// each column its opening line (`column(last)`), a heading numbered from 1
// and a text, each closed, and the grid closed.
QString columns(const QString &grid, int count, const std::function<QString(bool)> &column,
    const QString &heading, const QString &text)
{
    // The grid's own line is unindented; each column's opening and closing lines get one tab, its
    // heading and text get two.
    Lines lines;
    lines(grid);
    for (int i = 1; i <= count; ++i) {
        // `i == count` is true only for the last column, which lets `column` give the last one a
        // different opening line. `heading.arg(i)` numbers the columns 1, 2, 3.
        lines.tab(1, column(i == count))
            .tab(2, heading.arg(i))
            .tab(2, text)
            .tab(1, QStringLiteral("</div>"));
    }
    // The grid's closing line is unindented, and no line feed follows it.
    return lines(QStringLiteral("</div>"));
}

// The text a single card adds to a pricing grid. For example, plan 3 gives a line feed, a tab, and
// the card div holding "Plan 3". The price text is the same for every plan.
QString pricing_card(qint64 plan)
{
    // The line feed and tab are counted as part of the card, because in the grid each card starts
    // its own tab-indented line. `bound_is_exact` measures what one more card adds using this
    // length.
    return QStringLiteral("\n\t") + QStringLiteral(R"(<div class="price-card"><h3>Plan )")
        + QString::number(plan) + QStringLiteral("</h3><p>$49/mo</p></div>");
}

// A generated layout for a count, and the text one more item would add to it.
using Build = std::function<std::optional<QString>(int)>;
using NextItem = std::function<QString(int)>;

// The largest count for which `build` still gives a text, by bisection over
// [1, high]; `build(1)` must succeed and `build(high)` must not.
template <typename Accepts> int largest_accepted(Accepts build, int high)
{
    // Invariant: `build(low)` succeeds and `build(high)` fails. Neither end is ever tested here,
    // so the caller's precondition is what makes it true at the start.
    int low = 1;
    // Stops once the two ends are adjacent. For example, with low 1 and high 4, middle is 2; if 2
    // is accepted, low becomes 2 and middle is then 3. If 3 is refused, high becomes 3 and the
    // answer is 2.
    while (high - low > 1) {
        // Written as `low + (high - low) / 2` so the midpoint is found without ever adding `low`
        // and `high` together.
        const int middle = low + (high - low) / 2;
        (build(middle) ? low : high) = middle;
    }
    // `low` is the last accepted count and `high` the first refused one.
    return low;
}

} // namespace

// These registrations let the two std::function types be used as QTest data columns in
// `bound_is_exact_data`.
Q_DECLARE_METATYPE(Build)
Q_DECLARE_METATYPE(NextItem)

class TestSnippets : public QObject
{
    Q_OBJECT

private slots:
    // Every row's `actual` is built when the row is added, so a builder that crashes fails here,
    // before the comparison runs.
    void snippet_texts_data()
    {
        QTest::addColumn<QString>("actual");
        QTest::addColumn<QString>("expected");

        // The fixed snippets take no answers and are compared whole. Their indents use spaces
        // only, as the tab check in a later slot requires.
        QTest::newRow("nominal: paragraph")
            << paragraph_snippet()
            << QStringLiteral("<p>Your professional paragraph text content goes here.</p>");
        QTest::newRow("nominal: bullet list")
            << list_snippet()
            << QString(Lines()(QStringLiteral("<ul>"))
                           .sp(12, QStringLiteral("<li>Key feature point one</li>"))
                           .sp(12, QStringLiteral("<li>Key feature point two</li>"))
                           .sp(8, QStringLiteral("</ul>")));
        QTest::newRow("nominal: hero")
            << hero_snippet()
            << QString(
                   Lines()(QStringLiteral(R"(<div class="hero">)"))
                       .sp(4, QStringLiteral("<h1>Welcome to Our Website</h1>"))
                       .sp(4, QStringLiteral("<h2>Your professional subheadline goes here</h2>"))(
                           QStringLiteral("</div>")));
        QTest::newRow("nominal: contact form")
            << form_snippet()
            << QString(
                   Lines()(QStringLiteral(R"(<div class="pro-form-card">)"))
                       .sp(12, QStringLiteral(R"(<div class="form-title">Send Us a Message</div>)"))
                       .sp(12,
                           QStringLiteral("<form action=\"https://formspree.io/f/your-id-here\" "
                                          "method=\"POST\">"))
                       .sp(16, QStringLiteral(R"(<div class="form-group">)"))
                       .sp(20, QStringLiteral("<label>Full Name</label>"))
                       .sp(20,
                           QStringLiteral(
                               R"(<input type="text" name="name" placeholder="John Doe" required>)"))
                       .sp(16, QStringLiteral("</div>"))
                       .sp(16, QStringLiteral(R"(<div class="form-group">)"))
                       .sp(20, QStringLiteral("<label>Email Address</label>"))
                       .sp(20,
                           QStringLiteral(
                               R"(<input type="email" name="_replyto" placeholder="you@example.com" required>)"))
                       .sp(16, QStringLiteral("</div>"))
                       .sp(16, QStringLiteral(R"(<div class="form-group">)"))
                       .sp(20, QStringLiteral("<label>Message Details</label>"))
                       .sp(20,
                           QStringLiteral(
                               R"(<textarea name="message" rows="8" placeholder="How can we help you?" required></textarea>)"))
                       .sp(16, QStringLiteral("</div>"))
                       .sp(16,
                           QStringLiteral(
                               R"(<input type="text" name="_gotcha" style="display:none">)"))
                       .sp(16,
                           QStringLiteral(
                               R"(<button type="submit" class="submit-btn">Send Message</button>)"))
                       .sp(12, QStringLiteral("</form>"))
                       .sp(8, QStringLiteral("</div>")));
        QTest::newRow("nominal: radio buttons")
            << radio_snippet()
            << QString(
                   Lines()(QStringLiteral(R"(<div class="form-group">)"))
                       .sp(12, QStringLiteral("<label><strong>Select Option:</strong></label>"))
                       .sp(12,
                           QStringLiteral(
                               R"(<label class="input-row"><input type="radio" name="opt"> Choice A</label>)"))
                       .sp(12,
                           QStringLiteral(
                               R"(<label class="input-row"><input type="radio" name="opt"> Choice B</label>)"))
                       .sp(8, QStringLiteral("</div>")));
        QTest::newRow("nominal: checkbox")
            << check_snippet()
            << QStringLiteral(
                   R"(<label class="input-row"><input type="checkbox"> Agree to terms</label>)");

        // `heading_snippet` puts the text in unchanged: spaces and markup are kept. Only an empty
        // text is refused.
        QTest::newRow("nominal: h1") << shown(heading_snippet(1, QStringLiteral("Welcome")))
                                     << QStringLiteral("<h1>Welcome</h1>");
        QTest::newRow("nominal: h2 of spaces only")
            << shown(heading_snippet(2, QStringLiteral("   "))) << QStringLiteral("<h2>   </h2>");
        QTest::newRow("nominal: h3 with markup kept")
            << shown(heading_snippet(3, QStringLiteral("<em>A & B</em>")))
            << QStringLiteral("<h3><em>A & B</em></h3>");
        // A null QString counts as empty, and the result is no snippet at all, not an empty
        // heading.
        QTest::newRow("robustness: empty heading")
            << shown(heading_snippet(1, QString())) << nothing;

        // The answers go in as brand, link text, URL, link text, URL. In the output each URL
        // becomes an href ahead of its link text. The brand link always points to "#".
        QTest::newRow("nominal: navigation, URL before link text")
            << nav_snippet(QStringLiteral("Acme"), QStringLiteral("Home"), QStringLiteral("/"),
                   QStringLiteral("About"), QStringLiteral("/about.html"))
            << QString(Lines()(QStringLiteral("<nav>"))
                           .sp(4, QStringLiteral(R"(<a href="#" class="nav-logo">Acme</a>)"))
                           .sp(4, QStringLiteral(R"(<ul class="nav-links">)"))
                           .sp(8, QStringLiteral(R"(<li><a href="/">Home</a></li>)"))
                           .sp(8, QStringLiteral(R"(<li><a href="/about.html">About</a></li>)"))
                           .sp(4, QStringLiteral("</ul>"))(QStringLiteral("</nav>")));
        // With all answers empty the whole skeleton is still produced, with empty hrefs and empty
        // texts.
        QTest::newRow("nominal: navigation, all answers empty")
            << nav_snippet({}, {}, {}, {}, {})
            << QString(Lines()(QStringLiteral("<nav>"))
                           .sp(4, QStringLiteral(R"(<a href="#" class="nav-logo"></a>)"))
                           .sp(4, QStringLiteral(R"(<ul class="nav-links">)"))
                           .sp(8, QStringLiteral(R"(<li><a href=""></a></li>)"))
                           .sp(8, QStringLiteral(R"(<li><a href=""></a></li>)"))
                           .sp(4, QStringLiteral("</ul>"))(QStringLiteral("</nav>")));
        // Answers go in as company then year, while the text shows the year first.
        QTest::newRow("nominal: footer, year before company")
            << footer_snippet(QStringLiteral("Acme Ltd"), QStringLiteral("2024"))
            << QString(
                   Lines()(QStringLiteral("<footer>"))
                       .sp(4, QStringLiteral("<p>&copy; 2024 Acme Ltd. All Rights Reserved.</p>"))(
                           QStringLiteral("</footer>")));
        QTest::newRow("nominal: footer, both answers empty")
            << footer_snippet({}, {})
            << QString(Lines()(QStringLiteral("<footer>"))
                           .sp(4, QStringLiteral("<p>&copy;  . All Rights Reserved.</p>"))(
                               QStringLiteral("</footer>")));
        QTest::newRow("nominal: link button")
            << link_button_snippet(
                   QStringLiteral("Buy now"), QStringLiteral("https://shop.example/"))
            << QStringLiteral("<a href=\"https://shop.example/\" class=\"submit-btn\" "
                              "style=\"text-decoration:none; "
                              "display:inline-block; width:auto; padding:15px 35px;\">Buy now</a>");
        // Answers are inserted exactly as typed. A quote in the URL ends the href attribute early,
        // and the spaces and markup in the label are kept.
        QTest::newRow("robustness: link button answers inserted as typed")
            << link_button_snippet(QStringLiteral(" <b>Go</b> "), QStringLiteral("a\"b"))
            << QStringLiteral(
                   "<a href=\"a\"b\" class=\"submit-btn\" style=\"text-decoration:none; "
                   "display:inline-block; width:auto; padding:15px 35px;\"> <b>Go</b> </a>");
        QTest::newRow("nominal: image, path with spaces and letters outside ASCII")
            << image_snippet(QStringLiteral("C:/Users/Zoë/My Pictures/a b.png"))
            << QStringLiteral("<img src=\"file:///C:/Users/Zoë/My Pictures/a b.png\">");
        // The prefix is added whatever the path starts with, so a path that begins with a slash
        // gives four slashes.
        QTest::newRow("nominal: image, path starting with a slash")
            << image_snippet(QStringLiteral("/home/me/cat.webp"))
            << QStringLiteral("<img src=\"file:////home/me/cat.webp\">");

        // The cards are tab-indented, but the grid's closing line uses eight spaces.
        const QString grid = QStringLiteral(R"(<div class="price-grid">)");
        // A count of 0 gives no snippet, while a negative count gives a grid with no cards (see
        // the row below).
        QTest::newRow("robustness: pricing 0") << shown(pricing_snippet(0)) << nothing;
        QTest::newRow("nominal: pricing 1")
            << shown(pricing_snippet(1))
            << QString(Lines()(grid)
                           .tab(1,
                               QStringLiteral(
                                   R"(<div class="price-card"><h3>Plan 1</h3><p>$49/mo</p></div>)"))
                           .sp(8, QStringLiteral("</div>")));
        QTest::newRow("nominal: pricing 2")
            << shown(pricing_snippet(2))
            << QString(Lines()(grid)
                           .tab(1,
                               QStringLiteral(
                                   R"(<div class="price-card"><h3>Plan 1</h3><p>$49/mo</p></div>)"))
                           .tab(1,
                               QStringLiteral(
                                   R"(<div class="price-card"><h3>Plan 2</h3><p>$49/mo</p></div>)"))
                           .sp(8, QStringLiteral("</div>")));
        QTest::newRow("robustness: pricing negative gives the empty grid")
            << shown(pricing_snippet(-3)) << QString(Lines()(grid).sp(8, QStringLiteral("</div>")));

        // Expected table text. The first line is empty, so the text begins with a line feed, and
        // every line after it is indented by one tab, rows and tags alike.
        const auto table = [](const QString &header_cells, const QStringList &rows) {
            Lines lines;
            lines(QString())
                .tab(1, QStringLiteral("<table>"))
                .tab(1, QStringLiteral("<thead>"))
                .tab(1, QStringLiteral("<tr>") + header_cells + QStringLiteral("</tr>"))
                .tab(1, QStringLiteral("</thead>"))
                .tab(1, QStringLiteral("<tbody>"));
            // Each row string holds that row's cells; an empty row string still gives a
            // `<tr></tr>` line.
            for (const QString &row : rows)
                lines.tab(1, QStringLiteral("<tr>") + row + QStringLiteral("</tr>"));
            return QString(
                lines.tab(1, QStringLiteral("</tbody>")).tab(1, QStringLiteral("</table>")));
        };
        // The first answer is the row count and the second the column count. Cells are numbered
        // row-column from 1, so the second row's third cell is "Data 2-3".
        QTest::newRow("nominal: table 2 x 3")
            << shown(table_from_answers(QStringLiteral("2"), QStringLiteral("3")))
            << table(QStringLiteral("<th>Header 1</th><th>Header 2</th><th>Header 3</th>"),
                   { QStringLiteral("<td>Data 1-1</td><td>Data 1-2</td><td>Data 1-3</td>"),
                       QStringLiteral("<td>Data 2-1</td><td>Data 2-2</td><td>Data 2-3</td>") });
        // The answers are parsed by `whole_number`: " 3 " gives 3 rows and "+2" gives 2 columns.
        QTest::newRow("nominal: table, spaces and a plus sign")
            << shown(table_from_answers(QStringLiteral(" 3 "), QStringLiteral("+2")))
            << table(QStringLiteral("<th>Header 1</th><th>Header 2</th>"),
                   { QStringLiteral("<td>Data 1-1</td><td>Data 1-2</td>"),
                       QStringLiteral("<td>Data 2-1</td><td>Data 2-2</td>"),
                       QStringLiteral("<td>Data 3-1</td><td>Data 3-2</td>") });
        // Zero counts are accepted: the skeleton with an empty header row and no body rows.
        QTest::newRow("robustness: table 0 x 0")
            << shown(table_from_answers(QStringLiteral("0"), QStringLiteral("0")))
            << table(QString(), {});
        QTest::newRow("robustness: table 0 x 2")
            << shown(table_from_answers(QStringLiteral("0"), QStringLiteral("2")))
            << table(QStringLiteral("<th>Header 1</th><th>Header 2</th>"), {});
        // Two rows with no columns give two empty `<tr></tr>` lines, and the header row is empty.
        QTest::newRow("robustness: table 2 x 0")
            << shown(table_from_answers(QStringLiteral("2"), QStringLiteral("0")))
            << table(QString(), { QString(), QString() });
        // Negative counts build the same text as zero counts.
        QTest::newRow("robustness: table, negative counts behave like 0")
            << shown(table_from_answers(QStringLiteral("-4"), QStringLiteral("-1")))
            << table(QString(), {});
        // Any answer `whole_number` refuses (empty, fractional, a word, or beyond int) makes the
        // table refuse as well.
        QTest::newRow("robustness: table, empty rows")
            << shown(table_from_answers(QString(), QStringLiteral("2"))) << nothing;
        QTest::newRow("robustness: table, fractional rows")
            << shown(table_from_answers(QStringLiteral("1.5"), QStringLiteral("2"))) << nothing;
        QTest::newRow("robustness: table, a word")
            << shown(table_from_answers(QStringLiteral("abc"), QStringLiteral("2"))) << nothing;
        QTest::newRow("robustness: table, bad columns")
            << shown(table_from_answers(QStringLiteral("2"), QStringLiteral("two"))) << nothing;
        QTest::newRow("robustness: table, rows beyond int")
            << shown(table_from_answers(QStringLiteral("2147483648"), QStringLiteral("1")))
            << nothing;

        // Each layout is checked with 2 and 3 columns, so both the first-column case and a middle
        // column appear.
        for (int count : { 2, 3 }) {
            QTest::addRow("nominal: multi-column grid %d", count)
                << shown(columns_snippet(count))
                << columns(
                       QStringLiteral(
                           R"(<div style="display: flex; gap: 15px; margin: 20px 0; flex-wrap: wrap;">)"),
                       count, [](bool) { return flex_column; },
                       QStringLiteral("<h3>Column %1</h3>"),
                       QStringLiteral("<p>Add your content here.</p>"));
            QTest::addRow("nominal: plain columns %d", count)
                << shown(plain_columns_snippet(count))
                << columns(
                       QStringLiteral(R"(<div class="plain-grid">)"), count,
                       [](bool) { return QStringLiteral(R"(<div class="plain-col">)"); },
                       QStringLiteral("<h3>Heading %1</h3>"), plain_text);
            // Every column but the last has the divider on its right.
            QTest::addRow("nominal: columns with divider %d", count)
                << shown(divider_columns_snippet(count))
                << columns(
                       QStringLiteral(R"(<div class="stack-grid">)"), count,
                       [](bool last) {
                           // The last column's line has a space before ">" and no border.
                           return last ? QStringLiteral(R"(<div class="stack-col" >)")
                                       : divided_column;
                       },
                       QStringLiteral("<h3>Heading %1</h3>"), stack_text);
        }
        // Unlike a negative pricing count, a column count of 0 gives no snippet.
        QTest::newRow("robustness: column count 0 is no answer")
            << shown(columns_snippet(0)) << nothing;
    }

    void snippet_texts()
    {
        QFETCH(QString, actual);
        QFETCH(QString, expected);
        QCOMPARE(actual, expected);
    }

    // Each fixed snippet must use spaces only for indents, must not end with a line feed, and must
    // have no line that ends with a space. A failing line is printed.
    void fixed_snippets_have_no_tab_trailing_space_or_final_line_feed()
    {
        for (const QString &s : { paragraph_snippet(), list_snippet(), hero_snippet(),
                 form_snippet(), radio_snippet(), check_snippet() }) {
            QVERIFY(!s.contains(u'\t'));
            QVERIFY(!s.endsWith(u'\n'));
            for (const QString &line : s.split(u'\n'))
                QVERIFY2(!line.endsWith(u' '), qPrintable(line));
        }
    }

    // With 12 rows and 10 columns, two-digit numbers show up as "Header 10" and "Data 12-10", with
    // no padding. Counting the tags checks 10 header cells and 12 × 10 = 120 data cells.
    void table_counters_are_unpadded()
    {
        // `value_or` turns a refused build into an empty text, so the checks fail instead of
        // dereferencing an empty optional.
        const QString text = table_snippet(12, 10).value_or(QString());
        QVERIFY(text.contains(QStringLiteral("<th>Header 9</th><th>Header 10</th></tr>")));
        QVERIFY(text.contains(QStringLiteral("<td>Data 12-2</td><td>Data 12-3</td>")));
        QVERIFY(text.endsWith(QStringLiteral("<td>Data 12-10</td></tr>\n\t</tbody>\n\t</table>")));
        QCOMPARE(text.count(QStringLiteral("<th>")), 10);
        QCOMPARE(text.count(QStringLiteral("<td>")), 120);
    }

    // Expected values are written as decimal strings, with `nothing` for input that must be
    // refused.
    void whole_number_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("value");

        QTest::newRow("nominal: digits") << QStringLiteral("42") << QStringLiteral("42");
        // Whitespace around the number, including tabs and line feeds, is ignored. Whitespace
        // inside the number, or between the sign and the digits, is refused.
        QTest::newRow("nominal: spaces around") << QStringLiteral(" 3 ") << QStringLiteral("3");
        QTest::newRow("nominal: tab and line feed around")
            << QStringLiteral("\t7\n") << QStringLiteral("7");
        QTest::newRow("nominal: plus sign") << QStringLiteral("+2") << QStringLiteral("2");
        QTest::newRow("nominal: minus sign") << QStringLiteral("-5") << QStringLiteral("-5");
        QTest::newRow("nominal: leading zeros") << QStringLiteral("007") << QStringLiteral("7");
        // Both ends of int are accepted, and one step beyond either end is refused.
        QTest::newRow("nominal: int maximum")
            << QStringLiteral("2147483647") << QStringLiteral("2147483647");
        QTest::newRow("nominal: int minimum")
            << QStringLiteral("-2147483648") << QStringLiteral("-2147483648");
        QTest::newRow("robustness: beyond int") << QStringLiteral("2147483648") << nothing;
        QTest::newRow("robustness: below int") << QStringLiteral("-2147483649") << nothing;
        QTest::newRow("robustness: far beyond int")
            << QStringLiteral("99999999999999999999999") << nothing;
        QTest::newRow("robustness: empty") << QString() << nothing;
        QTest::newRow("robustness: spaces only") << QStringLiteral("   ") << nothing;
        QTest::newRow("robustness: sign only") << QStringLiteral("+") << nothing;
        QTest::newRow("robustness: two signs") << QStringLiteral("+-1") << nothing;
        QTest::newRow("robustness: space after sign") << QStringLiteral("- 1") << nothing;
        QTest::newRow("robustness: space inside") << QStringLiteral("1 2") << nothing;
        // Only one optional sign followed by decimal digits is accepted: no fractions, exponents,
        // hex prefixes or group separators.
        QTest::newRow("robustness: fraction") << QStringLiteral("1.5") << nothing;
        QTest::newRow("robustness: exponent") << QStringLiteral("1e3") << nothing;
        QTest::newRow("robustness: hexadecimal") << QStringLiteral("0x10") << nothing;
        QTest::newRow("robustness: thousands separator") << QStringLiteral("1,000") << nothing;
        QTest::newRow("robustness: word") << QStringLiteral("abc") << nothing;
        // A digit from another script is refused, even though it is a decimal digit in Unicode.
        QTest::newRow("robustness: digits of another script")
            << QStringLiteral("\u0663") << nothing;
    }

    void whole_number()
    {
        QFETCH(QString, text);
        QFETCH(QString, value);
        const std::optional<int> n = pagewright::whole_number(text);
        // Formats the parsed value back to decimal, or to `nothing`, so it compares with the
        // string column. This is why "007" reads as "7".
        QCOMPARE(n ? QString::number(*n) : nothing, value);
    }

    // Counts well inside the limit still build completely: 10,000 cards, and a table of 1,000 ×
    // 100 = 100,000 cells.
    void large_counts_within_the_bound_build()
    {
        const QString pricing = pricing_snippet(10000).value_or(QString());
        QCOMPARE(pricing.count(QStringLiteral("price-card")), 10000);
        // The last card is plan 10000, and after it comes the grid's closing line with its
        // eight-space indent.
        QVERIFY(pricing.endsWith(pricing_card(10000) + QStringLiteral("\n        </div>")));

        const QString table = table_snippet(1000, 100).value_or(QString());
        QCOMPARE(table.count(QStringLiteral("<td>")), 100000);
        QVERIFY(table.contains(QStringLiteral("<td>Data 1000-100</td></tr>\n\t</tbody>")));
    }

    // Every one of these builds must be refused. None may return a text, even a shortened one.
    void counts_beyond_the_bound_give_nothing_data()
    {
        constexpr int max = std::numeric_limits<int>::max();
        QTest::addColumn<QString>("snippet");
        QTest::newRow("robustness: pricing int maximum") << shown(pricing_snippet(max));
        // These cover a count too large in both dimensions, a huge number of rows that are empty,
        // and a huge number of header cells with no rows.
        QTest::newRow("robustness: table int maximum squared") << shown(table_snippet(max, max));
        QTest::newRow("robustness: table of many empty rows") << shown(table_snippet(max, 0));
        QTest::newRow("robustness: table of many header cells") << shown(table_snippet(0, max));
        // Both answers are valid ints, but the resulting 10^10 cells are far beyond the length
        // limit.
        QTest::newRow("robustness: table answers")
            << shown(table_from_answers(QStringLiteral("100000"), QStringLiteral("100000")));
        QTest::newRow("robustness: columns int maximum") << shown(columns_snippet(max));
        QTest::newRow("robustness: plain columns int maximum") << shown(plain_columns_snippet(max));
        QTest::newRow("robustness: divider columns int maximum")
            << shown(divider_columns_snippet(max));
    }

    void counts_beyond_the_bound_give_nothing()
    {
        QFETCH(QString, snippet);
        QCOMPARE(snippet, nothing);
    }

    // The limit is on the text's length, to the character: the largest count
    // accepted fits, and one more item would not.
    void bound_is_exact_data()
    {
        // The columns hold std::function values, which is why the metatype declarations above are
        // needed.
        QTest::addColumn<Build>("build");
        QTest::addColumn<NextItem>("next_item");
        // `pricing_snippet` already takes an int and returns an optional text, so it is used as
        // `Build` directly.
        QTest::newRow("nominal: pricing cards")
            << Build(pricing_snippet) << NextItem([](int n) { return pricing_card(n); });
        QTest::newRow("nominal: table rows of 100 columns")
            << Build([](int rows) { return table_snippet(rows, 100); }) << NextItem([](int row) {
                   QString text = QStringLiteral("\n\t<tr>");
                   for (int k = 1; k <= 100; ++k)
                       text += QStringLiteral("<td>Data %1-%2</td>").arg(row).arg(k);
                   return text + QStringLiteral("</tr>");
               });
    }
    void bound_is_exact()
    {
        QFETCH(Build, build);
        QFETCH(NextItem, next_item);
        // The upper bound of 1,000,000 must be refused by both builders, and a count of 1 must be
        // accepted; `largest_accepted` relies on both.
        const int largest = largest_accepted([&](int n) { return build(n).has_value(); }, 1000000);
        // The dereference is sound because `largest` is, by the bisection's invariant, a count
        // that was accepted.
        const qint64 length = build(largest)->size();
        QVERIFY(length <= max_generated_length);
        // Adding the text of the next item goes past the limit, so the refusal comes at exactly
        // the first count that no longer fits.
        QVERIFY(length + next_item(largest + 1).size() > max_generated_length);
    }

    // Every number a warning names is grouped as the user's locale groups
    // digits, whichever locale that is.
    void warnings_group_digits_as_the_locale_does_data()
    {
        // These locales group digits in different ways; each row's expected text is formatted with
        // its own locale.
        QTest::addColumn<QLocale>("locale");
        QTest::newRow("nominal: English") << QLocale(QLocale::English, QLocale::UnitedStates);
        QTest::newRow("nominal: German") << QLocale(QLocale::German, QLocale::Germany);
        QTest::newRow("nominal: French") << QLocale(QLocale::French, QLocale::France);
        QTest::newRow("nominal: Hindi") << QLocale(QLocale::Hindi, QLocale::India);
        QTest::newRow("nominal: C") << QLocale::c();
    }
    void warnings_group_digits_as_the_locale_does()
    {
        QFETCH(QLocale, locale);
        // A default-constructed QLocale holds the current default, so it can be restored
        // afterwards.
        const QLocale before;
        QLocale::setDefault(locale);
        // Every number in the expected text is formatted with `locale.toString`, so the warning
        // has to group digits the same way.
        const auto n = [&locale](qint64 v) { return locale.toString(v); };
        const QString too_large
            = QStringLiteral(" is too large to insert: its HTML would run past %1 characters.")
                  .arg(n(4000000));
        const QString pricing = pricing_too_large(70000);
        const QString table = table_too_large(2000, 100);
        // The default locale is restored before any comparison, because a failing QCOMPARE returns
        // from the slot and would otherwise leave the default changed for later tests.
        QLocale::setDefault(before);

        // The warning names the requested count, the limit of 4,000,000 characters, and the
        // largest count that fits, which is 62,672 cards.
        QCOMPARE(pricing,
            QStringLiteral("A pricing grid of %1 cards").arg(n(70000)) + too_large
                + QStringLiteral(" At most %1 cards fit.").arg(n(62672)));
        // The table warning offers two ways to fit: keep the 100 columns and use at most 1,953
        // rows, or keep the 2,000 rows and use at most 97 columns.
        QCOMPARE(table,
            QStringLiteral("This table") + too_large
                + QStringLiteral(" With %1 columns, at most %2 rows fit; with %3 rows, at most %4 "
                                 "columns.")
                      .arg(n(100), n(1953), n(2000), n(97)));
    }

    // Even the most negative int builds no items and still gives no refusal.
    void negative_counts_build_no_items()
    {
        const int min = std::numeric_limits<int>::min();
        // The pricing grid is its opening line and its space-indented closing line with nothing
        // between.
        QCOMPARE(shown(pricing_snippet(min)),
            QStringLiteral("<div class=\"price-grid\">\n        </div>"));
        // Negative table counts produce exactly the 0 × 0 table.
        QCOMPARE(shown(table_snippet(min, min)), shown(table_snippet(0, 0)));
        // In the plain grid the closing line has no indent, unlike in the pricing grid.
        QCOMPARE(
            shown(plain_columns_snippet(-2)), QStringLiteral("<div class=\"plain-grid\">\n</div>"));
    }
};

// The test runs without a GUI application, since only strings and locales are involved.
QTEST_GUILESS_MAIN(TestSnippets)
#include "tst_snippets.moc"
