#include "content/snippets.h"

#include <QLocale>
#include <QStringList>

#include <algorithm>
#include <limits>

namespace pagewright {

namespace {

QString joined(const QStringList &lines) { return lines.join(QLatin1Char('\n')); }

QString spaces(int count) { return QString(count, QLatin1Char(' ')); }

// How many decimal digits it takes to write 1, 2, ... up to `count`.
qint64 digits_up_to(qint64 count)
{
    qint64 total = 0;
    qint64 low = 1;
    for (int width = 1; low <= count; ++width, low *= 10)
        total += (std::min(count, low * 10 - 1) - low + 1) * width;
    return total;
}

} // namespace

QString framed_snippet(const QString &snippet)
{
    return QStringLiteral("\n        ") + snippet + QLatin1Char('\n');
}

QString paragraph_snippet()
{
    return QStringLiteral("<p>Your professional paragraph text content goes here.</p>");
}

QString list_snippet()
{
    return joined({
        QStringLiteral("<ul>"),
        spaces(12) + QStringLiteral("<li>Key feature point one</li>"),
        spaces(12) + QStringLiteral("<li>Key feature point two</li>"),
        spaces(8) + QStringLiteral("</ul>"),
    });
}

QString hero_snippet()
{
    return joined({
        QStringLiteral(R"(<div class="hero">)"),
        spaces(4) + QStringLiteral("<h1>Welcome to Our Website</h1>"),
        spaces(4) + QStringLiteral("<h2>Your professional subheadline goes here</h2>"),
        QStringLiteral("</div>"),
    });
}

QString form_snippet()
{
    return joined({
        QStringLiteral(R"(<div class="pro-form-card">)"),
        spaces(12) + QStringLiteral(R"(<div class="form-title">Send Us a Message</div>)"),
        spaces(12)
            + QStringLiteral(
                R"(<form action="https://formspree.io/f/your-id-here" method="POST">)"),
        spaces(16) + QStringLiteral(R"(<div class="form-group">)"),
        spaces(20) + QStringLiteral("<label>Full Name</label>"),
        spaces(20)
            + QStringLiteral(R"(<input type="text" name="name" placeholder="John Doe" required>)"),
        spaces(16) + QStringLiteral("</div>"),
        spaces(16) + QStringLiteral(R"(<div class="form-group">)"),
        spaces(20) + QStringLiteral("<label>Email Address</label>"),
        spaces(20)
            + QStringLiteral(
                R"(<input type="email" name="_replyto" placeholder="you@example.com" required>)"),
        spaces(16) + QStringLiteral("</div>"),
        spaces(16) + QStringLiteral(R"(<div class="form-group">)"),
        spaces(20) + QStringLiteral("<label>Message Details</label>"),
        spaces(20)
            + QStringLiteral(
                R"(<textarea name="message" rows="8" placeholder="How can we help you?" required></textarea>)"),
        spaces(16) + QStringLiteral("</div>"),
        spaces(16) + QStringLiteral(R"(<input type="text" name="_gotcha" style="display:none">)"),
        spaces(16)
            + QStringLiteral(R"(<button type="submit" class="submit-btn">Send Message</button>)"),
        spaces(12) + QStringLiteral("</form>"),
        spaces(8) + QStringLiteral("</div>"),
    });
}

QString radio_snippet()
{
    return joined({
        QStringLiteral(R"(<div class="form-group">)"),
        spaces(12) + QStringLiteral("<label><strong>Select Option:</strong></label>"),
        spaces(12)
            + QStringLiteral(
                R"(<label class="input-row"><input type="radio" name="opt"> Choice A</label>)"),
        spaces(12)
            + QStringLiteral(
                R"(<label class="input-row"><input type="radio" name="opt"> Choice B</label>)"),
        spaces(8) + QStringLiteral("</div>"),
    });
}

QString check_snippet()
{
    return QStringLiteral(
        R"(<label class="input-row"><input type="checkbox"> Agree to terms</label>)");
}

std::optional<QString> heading_snippet(int level, const QString &answer)
{
    if (answer.isEmpty())
        return std::nullopt;
    const QString n = QString::number(level);
    return QStringLiteral("<h") + n + u'>' + answer + QStringLiteral("</h") + n + u'>';
}

QString nav_snippet(const QString &site_name, const QString &link1, const QString &url1,
    const QString &link2, const QString &url2)
{
    // The dialog asks for each link's text first, but the URL comes first in
    // the markup.
    return joined({
        QStringLiteral("<nav>"),
        spaces(4) + QStringLiteral(R"(<a href="#" class="nav-logo">)") + site_name
            + QStringLiteral("</a>"),
        spaces(4) + QStringLiteral(R"(<ul class="nav-links">)"),
        spaces(8) + QStringLiteral(R"(<li><a href=")") + url1 + QStringLiteral(R"(">)") + link1
            + QStringLiteral("</a></li>"),
        spaces(8) + QStringLiteral(R"(<li><a href=")") + url2 + QStringLiteral(R"(">)") + link2
            + QStringLiteral("</a></li>"),
        spaces(4) + QStringLiteral("</ul>"),
        QStringLiteral("</nav>"),
    });
}

QString footer_snippet(const QString &company, const QString &year)
{
    return joined({
        QStringLiteral("<footer>"),
        spaces(4) + QStringLiteral("<p>&copy; ") + year + u' ' + company
            + QStringLiteral(". All Rights Reserved.</p>"),
        QStringLiteral("</footer>"),
    });
}

QString link_button_snippet(const QString &label, const QString &url)
{
    return QStringLiteral(R"(<a href=")") + url
        + QStringLiteral(
            R"(" class="submit-btn" style="text-decoration:none; display:inline-block; width:auto; padding:15px 35px;">)")
        + label + QStringLiteral("</a>");
}

QString image_snippet(const QString &path)
{
    return QStringLiteral(R"(<img src="file:///)") + path + QStringLiteral(R"(">)");
}

namespace {

const QString pricing_opening = QStringLiteral(R"(<div class="price-grid">)");
const QString pricing_card_start
    = QStringLiteral("\n\t") + QStringLiteral(R"(<div class="price-card"><h3>Plan )");
const QString pricing_card_end = QStringLiteral("</h3><p>$49/mo</p></div>");
const QString pricing_closing = QStringLiteral("\n        </div>");

qint64 pricing_length(qint64 cards)
{
    return pricing_opening.size() + cards * (pricing_card_start.size() + pricing_card_end.size())
        + digits_up_to(cards) + pricing_closing.size();
}

// The largest n in [0, int's maximum] for which `fits` holds, given that it
// holds for 0 and, once false, stays false for every larger n.
template <typename Fits> int largest_fitting(Fits fits)
{
    qint64 low = 0;
    qint64 high = qint64(std::numeric_limits<int>::max()) + 1;
    while (high - low > 1) {
        const qint64 middle = low + (high - low) / 2;
        (fits(middle) ? low : high) = middle;
    }
    return int(low);
}

} // namespace

std::optional<QString> pricing_snippet(int count)
{
    if (count == 0)
        return std::nullopt;
    const qint64 cards = std::max(count, 0);
    const qint64 length = pricing_length(cards);
    if (length > max_generated_length)
        return std::nullopt;

    QString text;
    text.reserve(length);
    text += pricing_opening;
    for (int k = 1; k <= cards; ++k)
        text += pricing_card_start + QString::number(k) + pricing_card_end;
    text += pricing_closing;
    return text;
}

int largest_pricing_count()
{
    return largest_fitting([](qint64 n) { return pricing_length(n) <= max_generated_length; });
}

namespace {

const QString table_opening = QStringLiteral("\n\t<table>\n\t<thead>\n\t<tr>");
const QString header_start = QStringLiteral("<th>Header ");
const QString header_end = QStringLiteral("</th>");
const QString header_closing = QStringLiteral("</tr>\n\t</thead>\n\t<tbody>");
const QString row_start = QStringLiteral("\n\t<tr>");
const QString row_end = QStringLiteral("</tr>");
const QString cell_start = QStringLiteral("<td>Data ");
const QString cell_end = QStringLiteral("</td>");
const QString table_closing = QStringLiteral("\n\t</tbody>\n\t</table>");

// The table's length for counts of 0 or more, or nothing when it is beyond
// the bound.
std::optional<qint64> table_length(qint64 r, qint64 c)
{
    // Checked first so that the length below cannot overflow.
    const qint64 cells = r * c;
    if (cells > max_generated_length)
        return std::nullopt;
    const qint64 cell_fixed = cell_start.size() + 1 + cell_end.size(); // the 1 is the "-"
    const qint64 length = table_opening.size() + c * (header_start.size() + header_end.size())
        + digits_up_to(c) + header_closing.size() + r * (row_start.size() + row_end.size())
        + cells * cell_fixed + c * digits_up_to(r) + r * digits_up_to(c) + table_closing.size();
    if (length > max_generated_length)
        return std::nullopt;
    return length;
}

} // namespace

std::optional<QString> table_snippet(int rows, int columns)
{
    const qint64 r = std::max(rows, 0);
    const qint64 c = std::max(columns, 0);
    const std::optional<qint64> length = table_length(r, c);
    if (!length)
        return std::nullopt;

    QString text;
    text.reserve(*length);
    text += table_opening;
    for (int k = 1; k <= c; ++k)
        text += header_start + QString::number(k) + header_end;
    text += header_closing;
    for (int row = 1; row <= r; ++row) {
        text += row_start;
        const QString row_prefix = cell_start + QString::number(row) + u'-';
        for (int k = 1; k <= c; ++k)
            text += row_prefix + QString::number(k) + cell_end;
        text += row_end;
    }
    text += table_closing;
    return text;
}

std::optional<int> largest_table_rows(int columns)
{
    const qint64 c = std::max(columns, 0);
    if (!table_length(0, c))
        return std::nullopt;
    return largest_fitting([c](qint64 r) { return table_length(r, c).has_value(); });
}

std::optional<int> largest_table_columns(int rows)
{
    const qint64 r = std::max(rows, 0);
    if (!table_length(r, 0))
        return std::nullopt;
    return largest_fitting([r](qint64 c) { return table_length(r, c).has_value(); });
}

namespace {

// Optional white space, an optional sign and ASCII digits, then optional
// white space: the form of a whole number, whatever its size.
bool has_whole_number_form(const QString &trimmed)
{
    qsizetype i = 0;
    if (i < trimmed.size() && (trimmed[i] == u'+' || trimmed[i] == u'-'))
        ++i;
    if (i == trimmed.size())
        return false;
    for (qsizetype j = i; j < trimmed.size(); ++j) {
        if (trimmed[j] < u'0' || trimmed[j] > u'9')
            return false;
    }
    return true;
}

std::optional<int> count_from(const QString &text)
{
    if (const std::optional<int> value = whole_number(text))
        return value;
    // A whole number beyond what an int holds is still a count: the largest
    // one of its sign.
    const QString trimmed = text.trimmed();
    if (!has_whole_number_form(trimmed))
        return std::nullopt;
    return trimmed.startsWith(u'-') ? std::numeric_limits<int>::min()
                                    : std::numeric_limits<int>::max();
}

} // namespace

std::optional<int> whole_number(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (!has_whole_number_form(trimmed))
        return std::nullopt;
    bool ok = false;
    const int value = trimmed.toInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

std::optional<std::pair<int, int>> table_counts(const QString &rows, const QString &columns)
{
    const std::optional<int> r = count_from(rows);
    if (!r)
        return std::nullopt;
    const std::optional<int> c = count_from(columns);
    if (!c)
        return std::nullopt;
    return std::pair(*r, *c);
}

std::optional<QString> table_from_answers(const QString &rows, const QString &columns)
{
    const auto counts = table_counts(rows, columns);
    if (!counts)
        return std::nullopt;
    return table_snippet(counts->first, counts->second);
}

namespace {

// The three column layouts share one shape: an opening line, four lines per
// column and a closing "</div>" at the start of the line.
template <typename ColumnOpening>
std::optional<QString> column_layout(int count, const QString &opening,
    ColumnOpening column_opening, const QString &heading, const QString &paragraph)
{
    if (count == 0)
        return std::nullopt;
    // The prompts give at most 4, but the builder still refuses to grow
    // without bound. 21 counts the line breaks, tabs, "</h3>" and "</div>" of
    // a block; 10 digits hold any column number.
    const qint64 block = 21 + column_opening(1).size() + heading.size() + paragraph.size() + 10;
    if (opening.size() + qint64(std::max(count, 0)) * block > max_generated_length)
        return std::nullopt;
    QString text = opening;
    for (int k = 1; k <= count; ++k) {
        text += QStringLiteral("\n\t") + column_opening(k);
        text += QStringLiteral("\n\t\t") + heading + QString::number(k) + QStringLiteral("</h3>");
        text += QStringLiteral("\n\t\t") + paragraph;
        text += QStringLiteral("\n\t</div>");
    }
    text += QStringLiteral("\n</div>");
    return text;
}

} // namespace

std::optional<QString> columns_snippet(int count)
{
    return column_layout(
        count,
        QStringLiteral(
            R"(<div style="display: flex; gap: 15px; margin: 20px 0; flex-wrap: wrap;">)"),
        [](int) {
            return QStringLiteral(
                R"(<div style="flex: 1; min-width: 200px; background: #f9f9f9; padding: 10px; border-radius: 15px; border: 1px dashed #ccc;">)");
        },
        QStringLiteral("<h3>Column "), QStringLiteral("<p>Add your content here.</p>"));
}

std::optional<QString> plain_columns_snippet(int count)
{
    return column_layout(
        count, QStringLiteral(R"(<div class="plain-grid">)"),
        [](int) { return QStringLiteral(R"(<div class="plain-col">)"); },
        QStringLiteral("<h3>Heading "),
        QStringLiteral("<p>Enter your content here. These columns are borderless and will stack on "
                       "mobile devices.</p>"));
}

std::optional<QString> divider_columns_snippet(int count)
{
    // The last column drops the divider's style but keeps the space before it.
    return column_layout(
        count, QStringLiteral(R"(<div class="stack-grid">)"),
        [count](int k) {
            return k < count
                ? QStringLiteral(R"(<div class="stack-col" style="border-right: 1px solid #ddd;">)")
                : QStringLiteral(R"(<div class="stack-col" >)");
        },
        QStringLiteral("<h3>Heading "),
        QStringLiteral("<p>This content stays side-by-side on desktop but stacks on mobile.</p>"));
}

namespace {

// Grouped as the user's locale groups digits, like every number a warning names.
QString count_of(qint64 n, const QString &one, const QString &many)
{
    return QLocale().toString(n) + u' ' + (n == 1 ? one : many);
}

// Why nothing was inserted: the bound is the program's own, so the user is
// told it, with the largest count that would have fitted.
QString too_large(const QString &what)
{
    return what
        + QStringLiteral(" is too large to insert: its HTML would run past %1 characters.")
              .arg(QLocale().toString(max_generated_length));
}

} // namespace

QString pricing_too_large(int count)
{
    return too_large(QStringLiteral("A pricing grid of ")
               + count_of(count, QStringLiteral("card"), QStringLiteral("cards")))
        + QStringLiteral(" At most %1 fit.")
              .arg(count_of(
                  largest_pricing_count(), QStringLiteral("card"), QStringLiteral("cards")));
}

QString table_too_large(int rows, int columns)
{
    // Counts below 0 build what 0 builds, and are named so.
    rows = std::max(rows, 0);
    columns = std::max(columns, 0);
    const auto rows_of
        = [](qint64 n) { return count_of(n, QStringLiteral("row"), QStringLiteral("rows")); };
    const auto columns_of
        = [](qint64 n) { return count_of(n, QStringLiteral("column"), QStringLiteral("columns")); };
    // The counts are named only where they are exact: a count beyond int
    // reaches here held at int's bound, and then no clause names it.
    QString text = too_large(QStringLiteral("This table"));

    const std::optional<int> most_rows = largest_table_rows(columns);
    const std::optional<int> most_columns = largest_table_columns(rows);
    if (most_rows && most_columns) {
        text += QStringLiteral(" With %1, at most %2 fit; with %3, at most %4.")
                    .arg(columns_of(columns), rows_of(*most_rows), rows_of(rows),
                        columns_of(*most_columns));
    } else if (most_rows) {
        text += QStringLiteral(" With %1, at most %2 fit.")
                    .arg(columns_of(columns), rows_of(*most_rows));
    } else if (most_columns) {
        text += QStringLiteral(" With %1, at most %2 fit.")
                    .arg(rows_of(rows), columns_of(*most_columns));
    } else {
        text += QStringLiteral(" Even with no columns at most %1 fit, and with no rows at most %2.")
                    .arg(rows_of(*largest_table_rows(0)), columns_of(*largest_table_columns(0)));
    }
    return text;
}

} // namespace pagewright
