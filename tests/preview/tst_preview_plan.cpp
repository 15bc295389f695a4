// What the live preview decides without an engine: which element of the
// page a place in the code belongs to and back, whether a change is applied
// in place or needs a fresh load, and the folder addresses resolve against.
// In the texts, "|" marks the caret and is not part of the text.

#include "preview/element_map.h"
#include "preview/update_plan.h"

#include <QDir>
#include <QTest>

using namespace pagewright;

namespace {

// Removes the first '|' and returns the text without it, along with the offset where the '|'
// stood. For example, "<p>t|wo</p>" gives "<p>two</p>" and 4. Only the first '|' is taken out, and
// a text without one trips the assertion in debug builds.
std::pair<QString, qsizetype> with_caret(QString marked)
{
    const qsizetype caret = marked.indexOf(u'|');
    Q_ASSERT(caret >= 0);
    marked.remove(caret, 1);
    return { marked, caret };
}

// Puts an optional element into the form the rows expect, such as "p#1" for the second p counted
// from 0, or "none" when there is no element.
QString shown(const std::optional<ElementRef> &element)
{
    return element ? QStringLiteral("%1#%2").arg(element->name).arg(element->ordinal)
                   : QStringLiteral("none");
}

} // namespace

// The update rows store PreviewUpdate values in a column, and QFETCH reads them back. That only
// compiles once the enum is registered as a metatype.
Q_DECLARE_METATYPE(PreviewUpdate)

class PreviewPlanTest : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives a text marked with a caret and the element expected there, in the form
    // shown() writes. Rows named "robustness" probe raw text, comments, and places outside every
    // element.
    void element_at_caret_data()
    {
        QTest::addColumn<QString>("marked");
        QTest::addColumn<QString>("element");
        QTest::newRow("nominal: text of the innermost element")
            << "<div><p>one</p><p>t|wo</p></div>" << "p#1";
        QTest::newRow("nominal: on the start tag's '<'") << "<div>|<span>x</span></div>" << "span#0";
        QTest::newRow("nominal: inside the start tag") << "<div><a hr|ef=x>x</a></div>" << "a#0";
        QTest::newRow("nominal: after a closed child, its parent")
            << "<div><b>x</b> |y</div>" << "div#0";
        QTest::newRow("nominal: on the end tag, still the element") << "<div><b>x<|/b></div>" << "b#0";
        // The upper-case DIV counts towards the same number as the later lower-case div, so that
        // div is the second one, #1.
        QTest::newRow("nominal: names counted apart, any case")
            << "<DIV><P>a</P></DIV><div>|b</div>" << "div#1";
        // Each new <li> closes the previous one, so the caret lies in the third li, not in a
        // nested one.
        QTest::newRow("nominal: a new <p> or <li> closes the open one")
            << "<ul><li>a<li>b<li>|c</ul>" << "li#2";
        QTest::newRow("nominal: a block closes an open <p>") << "<p>a<div>|b</div>" << "div#0";
        QTest::newRow("nominal: a void element holds nothing after it")
            << "<p><img src=x> |after</p>" << "p#0";
        QTest::newRow("nominal: a stray end tag closes nothing")
            << "<section></span>|x</section>" << "section#0";
        QTest::newRow("robustness: tags inside a script are its text")
            << "<script>var s = '<p>';</script><p>|x</p>" << "p#0";
        QTest::newRow("robustness: tags inside a comment are not elements")
            << "<!-- <p> --><p>|x</p>" << "p#0";
        QTest::newRow("robustness: before any element") << "|text <p>x</p>" << "none";
        QTest::newRow("robustness: after the last element closed") << "<p>x</p> |" << "none";
        QTest::newRow("robustness: an unclosed element holds the rest") << "<main><p>x</p>|" << "main#0";
    }

    // The map is built from the text with its '|' removed, so the caret is a real offset into that
    // text.
    void element_at_caret()
    {
        QFETCH(QString, marked);
        QFETCH(QString, element);
        const auto [text, caret] = with_caret(marked);
        QCOMPARE(shown(ElementMap(text).element_at(caret)), element);
    }

    // Every start tag is found again from the element it names, so a click on
    // any element of the page leads to its own tag.
    void start_tags_found_again_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("nested and repeated") << "<html><body><div><p>a</p><p>b<b>c</b></p></div>"
                                                "<div><p>d</p></div></body></html>";
        QTest::newRow("implied closes and voids") << "<ul><li>a<li>b<br><li>c</ul><p>x<p>y<hr>";
        QTest::newRow("raw text between") << "<style>p{}</style><p>a</p><script>1<2</script><p>b";
    }

    // Walks every '<' that opens a start tag. It skips end tags, anything not followed by a
    // letter, and any '<' that comes after the last bare "<script>" but before its "</script>".
    // Each tag found must map to an element whose start_of is that same '<'. The count must then
    // equal map.size(), so the map holds no element without a tag.
    void start_tags_found_again()
    {
        QFETCH(QString, text);
        const ElementMap map(text);
        // A map that found almost nothing would pass the loop trivially, so each row must yield
        // more than three elements.
        QVERIFY(map.size() > 3);
        int found = 0;
        for (qsizetype at = text.indexOf(u'<'); at >= 0; at = text.indexOf(u'<', at + 1)) {
            if (text.mid(at, 2) == u"</" || !text.at(at + 1).isLetter())
                continue;
            const QStringView before = QStringView(text).first(at);
            if (before.lastIndexOf(u"<script>") > before.lastIndexOf(u"</script>"))
                continue; // "<2" inside the script is text
            const std::optional<ElementRef> element = map.element_at(at);
            QVERIFY2(element, qPrintable(text.mid(at, 10)));
            QCOMPARE(map.start_of(*element), std::optional<qsizetype>(at));
            ++found;
        }
        QCOMPARE(found, map.size());
        // An ordinal past the last p, and a name that never occurs in the text, must both give no
        // start.
        QCOMPARE(map.start_of({ QStringLiteral("p"), 99 }), std::nullopt);
        QCOMPARE(map.start_of({ QStringLiteral("tbody"), 0 }), std::nullopt);
    }

    // The page holds a script in the head and a script with src in the body. changed() replaces
    // every occurrence of the given piece, and it asserts that the page really changed, so a typo
    // in a row cannot quietly test the same text twice.
    void update_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<PreviewUpdate>("update");
        const QString page = "<!DOCTYPE html><html><head><style>p{}</style>"
                             "<script>var a = 1;</script></head><body><p>text</p>"
                             "<script src=x.js></script></body></html>";
        const auto changed = [&](const char *from, const char *to) {
            QString after = page;
            after.replace(QLatin1String(from), QLatin1String(to));
            Q_ASSERT(after != page);
            return after;
        };
        QTest::newRow("nominal: the same text") << page << page << PreviewUpdate::none;
        QTest::newRow("nominal: typing in the body")
            << page << changed("text<", "texts<") << PreviewUpdate::in_place;
        QTest::newRow("nominal: a new element in the body")
            << page << changed("</p>", "</p><h1>x</h1>") << PreviewUpdate::in_place;
        QTest::newRow("nominal: a style sheet changed")
            << page << changed("p{}", "p{color:red}") << PreviewUpdate::in_place;
        QTest::newRow("nominal: an attribute changed")
            << page << changed("<p>", "<p class=x>") << PreviewUpdate::in_place;
        QTest::newRow("nominal: inside a script") << page << changed("a = 1", "a = 12")
                                                  << PreviewUpdate::reload;
        QTest::newRow("nominal: a script's attribute")
            << page << changed("x.js", "y.js") << PreviewUpdate::reload;
        QTest::newRow("nominal: a script removed")
            << page << changed("<script src=x.js></script>", "") << PreviewUpdate::reload;
        // A start tag still being typed already counts as a script change.
        QTest::newRow("nominal: a script typed in, its start tag unfinished")
            << page << changed("</p>", "</p><script") << PreviewUpdate::reload;
        // Here both texts are edited pages: the body script is open in both, and only its
        // unfinished text differs.
        QTest::newRow("nominal: a script typed in, its text unfinished")
            << changed("</p>", "</p><script>") << changed("</p>", "</p><script>a")
            << PreviewUpdate::reload;
        QTest::newRow("nominal: the document type decides the layout")
            << page << changed("<!DOCTYPE html>", "") << PreviewUpdate::reload;
        QTest::newRow("robustness: a letter typed into the document type")
            << page << changed("DOCTYPE html", "DOCTYPE htmlx") << PreviewUpdate::reload;
        QTest::newRow("robustness: a letter typed into a script's end tag")
            << page << changed("1;</script>", "1;</scriptx>") << PreviewUpdate::reload;
        // Text after a script's end tag belongs to the body, so it is applied in place.
        QTest::newRow("robustness: text right after a script's end tag")
            << page << changed("</script></head>", "</script>x</head>") << PreviewUpdate::in_place;
        // This replaces the p's "text" only; the word appearing as body text is not a script.
        QTest::newRow("robustness: 'script' as text") << page << changed("text", "script")
                                                      << PreviewUpdate::in_place;
    }

    // Compares plan_update on the pair with the expected decision.
    void update()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(PreviewUpdate, update);
        QCOMPARE(plan_update(before, after), update);
    }

    // An empty page means there is no current page. In the dotted row, the expected folder keeps
    // the space but has "." and ".." resolved.
    void base_folder_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("working");
        QTest::addColumn<QString>("folder");
        QTest::newRow("nominal: the current page's folder")
            << "/home/a/site/index.html" << "/tmp/work" << "/home/a/site";
        QTest::newRow("nominal: no current page, the working folder") << "" << "/tmp/work"
                                                                      << "/tmp/work";
        QTest::newRow("robustness: spaces and a dotted path kept as they are")
            << "/home/a/my site/./x/../page.html" << "/w" << "/home/a/my site";
        // The expected folder is taken from the process's current folder when the rows are built.
        QTest::newRow("robustness: a relative working folder made absolute")
            << "" << "." << QDir::currentPath();
    }

    void base_folder()
    {
        QFETCH(QString, page);
        QFETCH(QString, working);
        QFETCH(QString, folder);
        QCOMPARE(preview_base_folder(page, working), folder);
    }
};

// Runs the tests with a QCoreApplication and no GUI. The moc include is needed because the
// Q_OBJECT class lives in this .cpp file.
QTEST_GUILESS_MAIN(PreviewPlanTest)
#include "tst_preview_plan.moc"
