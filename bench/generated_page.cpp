#include "generated_page.h"

#include "content/page_template.h"

#include <QStringList>

#include <functional>
#include <vector>

namespace pagewright::bench {

namespace {

using Snippet = std::function<QString(int n)>;

QString lines(const QStringList &l) { return l.join(QLatin1Char('\n')); }

// Snippets shaped like the palette's: quoted attributes, classes from the
// template's style sheet, nested tags over several lines and comments.
const std::vector<Snippet> &snippets()
{
    static const std::vector<Snippet> all = {
        [](int n) {
            return lines({
                QStringLiteral("<nav>"),
                QStringLiteral("    <a href=\"#\" class=\"nav-logo\">Studio %1</a>").arg(n),
                QStringLiteral("    <ul class=\"nav-links\">"),
                QStringLiteral("        <li><a href=\"index.html\">Home</a></li>"),
                QStringLiteral("        <li><a href=\"work-%1.html\">Work</a></li>").arg(n),
                QStringLiteral("        <li><a href=\"contact.html\">Contact</a></li>"),
                QStringLiteral("    </ul>"),
                QStringLiteral("</nav>"),
            });
        },
        [](int n) {
            return lines({
                QStringLiteral("<div class=\"hero\">"),
                QStringLiteral("    <h1>Section %1 starts here</h1>").arg(n),
                QStringLiteral("    <h2>A short line that says what this part is about</h2>"),
                QStringLiteral("</div>"),
            });
        },
        [](int n) { return QStringLiteral("<h2>Chapter %1</h2>").arg(n); },
        [](int n) {
            return QStringLiteral("<p>Paragraph %1: plain prose with <strong>bold</strong> and "
                                  "<em>stressed</em> words, a <a href=\"https://example.com/%1\">"
                                  "link</a> and an &amp; entity.</p>")
                .arg(n);
        },
        [](int n) {
            return lines({
                QStringLiteral("<ul>"),
                QStringLiteral("            <li>Point one of list %1</li>").arg(n),
                QStringLiteral("            <li>Point two</li>"),
                QStringLiteral("            <li>Point three</li>"),
                QStringLiteral("        </ul>"),
            });
        },
        [](int n) {
            return lines({
                QStringLiteral("<div class=\"pro-form-card\">"),
                QStringLiteral("            <div class=\"form-title\">Write to us (%1)</div>")
                    .arg(n),
                QStringLiteral("            <form action=\"https://formspree.io/f/your-id-here\" "
                               "method=\"POST\">"),
                QStringLiteral("                <div class=\"form-group\">"),
                QStringLiteral("                    <label>Name</label>"),
                QStringLiteral("                    <input type=\"text\" name=\"name\" "
                               "placeholder=\"Jane Doe\" required>"),
                QStringLiteral("                </div>"),
                QStringLiteral("                <div class=\"form-group\">"),
                QStringLiteral("                    <label>Message</label>"),
                QStringLiteral(
                    "                    <textarea name=\"message\" rows=\"6\"></textarea>"),
                QStringLiteral("                </div>"),
                QStringLiteral(
                    "                <button type=\"submit\" class=\"submit-btn\">Send</button>"),
                QStringLiteral("            </form>"),
                QStringLiteral("        </div>"),
            });
        },
        [](int n) {
            return lines({
                QStringLiteral("<div class=\"form-group\">"),
                QStringLiteral("            <label class=\"input-row\"><input type=\"radio\" "
                               "name=\"o%1\"> Yes</label>")
                    .arg(n),
                QStringLiteral("            <label class=\"input-row\"><input type=\"radio\" "
                               "name=\"o%1\"> No</label>")
                    .arg(n),
                QStringLiteral("            <label class=\"input-row\"><input type=\"checkbox\"> "
                               "Agree</label>"),
                QStringLiteral("        </div>"),
            });
        },
        [](int n) {
            QStringList l { QStringLiteral("<div class=\"price-grid\">") };
            for (int i = 1; i <= 3; ++i) {
                l << QStringLiteral("    <!-- Plan %1 of grid %2 -->").arg(i).arg(n)
                  << QStringLiteral("    <div class=\"price-card\">")
                  << QStringLiteral("        <h3>Plan %1</h3>").arg(i)
                  << QStringLiteral(
                         "        <p style=\"font-size: 2rem; font-weight: bold;\">$%1</p>")
                         .arg(i * 19)
                  << QStringLiteral("        <a href=\"#\" class=\"submit-btn\">Choose</a>")
                  << QStringLiteral("    </div>");
            }
            l << QStringLiteral("</div>");
            return lines(l);
        },
        [](int n) {
            QStringList l { QStringLiteral(
                                "<table style=\"width:100%; border-collapse: collapse;\">"),
                QStringLiteral("    <tr>") };
            for (int c = 1; c <= 4; ++c)
                l << QStringLiteral(
                    "        <th style=\"border: 1px solid #ddd; padding: 12px;\">Head %1</th>")
                         .arg(c);
            l << QStringLiteral("    </tr>");
            for (int r = 1; r <= 3; ++r) {
                l << QStringLiteral("    <tr>");
                for (int c = 1; c <= 4; ++c)
                    l << QStringLiteral("        <td style=\"border: 1px solid #ddd; padding: "
                                        "12px;\">%1.%2.%3</td>")
                             .arg(n)
                             .arg(r)
                             .arg(c);
                l << QStringLiteral("    </tr>");
            }
            l << QStringLiteral("</table>");
            return lines(l);
        },
        [](int n) {
            QStringList l { QStringLiteral("<div class=\"stack-grid\">") };
            for (int i = 1; i <= 3; ++i) {
                l << QStringLiteral("    <!-- Column %1 -->").arg(i)
                  << QStringLiteral("    <div class=\"stack-col\">")
                  << QStringLiteral("        <h3>Column %1.%2</h3>").arg(n).arg(i)
                  << QStringLiteral("        <p>Text for this column.</p>")
                  << QStringLiteral("    </div>");
            }
            l << QStringLiteral("</div>");
            return lines(l);
        },
        [](int n) {
            QStringList l { QStringLiteral("<div class=\"plain-grid\">") };
            for (int i = 1; i <= 2; ++i) {
                l << QStringLiteral(
                    "    <div class=\"plain-col\" style=\"border-right: 1px solid #eee;\">")
                  << QStringLiteral("        <p>Plain column %1 of row %2.</p>").arg(i).arg(n)
                  << QStringLiteral("    </div>");
            }
            l << QStringLiteral("</div>");
            return lines(l);
        },
        [](int n) {
            return QStringLiteral("<img src=\"file:///home/user/pictures/photo-%1.jpg\" "
                                  "style=\"max-width:100%; border-radius: 15px;\">")
                .arg(n);
        },
        [](int n) {
            return QStringLiteral(
                "<a href=\"https://example.com/offer/%1\" class=\"submit-btn\" "
                "style=\"text-decoration:none; display:inline-block;\">Offer %1</a>")
                .arg(n);
        },
        [](int n) {
            return lines({
                QStringLiteral("<footer>"),
                QStringLiteral("    <p>&copy; 2024 Company %1. All Rights Reserved.</p>").arg(n),
                QStringLiteral("</footer>"),
            });
        },
    };
    return all;
}

} // namespace

QString generated_page(qsizetype size)
{
    const QString &t = page_template();
    const QString marker = QStringLiteral("ADD YOUR CONTENT BELOW ############  -->\n");
    const qsizetype split = t.indexOf(marker) + marker.size();
    const QString head = t.left(split);
    const QString tail = t.mid(split);

    QString page = head;
    page.reserve(size + 4096);
    const auto &all = snippets();
    for (int n = 0; page.size() + tail.size() < size; ++n)
        page += QStringLiteral("\n        ") + all[n % all.size()](n) + QLatin1Char('\n');
    return page + tail;
}

} // namespace pagewright::bench
