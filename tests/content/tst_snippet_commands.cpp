/*
 * Tests the builder's snippet commands through a table from command name to member-function
 * pointer, so one data-driven test can run any command by name. script() queues one scripted
 * answer in the fixture's prompt queues, the command runs, and asked() turns the recorded prompts
 * into one comparable string. The tests then check the inserted text and cursor position, that the
 * inserted tag is coloured, and that one undo removes the insertion. Another test checks that a
 * cancelled or rejected answer leaves text, history, cursor, revision and colours unchanged. A
 * last test checks that repeated clicks append in order.
 */
#include "content/page_template.h"
#include "content/snippets.h"
#include "fixture.h"

#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

#include <limits>
#include <map>

using namespace pagewright;
using pagewright::testing::App;
using Action = ProfessionalHTMLBuilder::Action;

namespace {

const QString nothing = QStringLiteral("(nothing)");

// std::map::at throws for an unknown name, so a misspelt command in a data row stops the test
// instead of running nothing.
const std::map<QString, Action> commands = {
    { QStringLiteral("add_p"), &ProfessionalHTMLBuilder::add_p },
    { QStringLiteral("add_list"), &ProfessionalHTMLBuilder::add_list },
    { QStringLiteral("add_hero"), &ProfessionalHTMLBuilder::add_hero },
    { QStringLiteral("add_form"), &ProfessionalHTMLBuilder::add_form },
    { QStringLiteral("add_radio"), &ProfessionalHTMLBuilder::add_radio },
    { QStringLiteral("add_check"), &ProfessionalHTMLBuilder::add_check },
    { QStringLiteral("add_h1"), &ProfessionalHTMLBuilder::add_h1 },
    { QStringLiteral("add_h2"), &ProfessionalHTMLBuilder::add_h2 },
    { QStringLiteral("add_h3"), &ProfessionalHTMLBuilder::add_h3 },
    { QStringLiteral("add_nav"), &ProfessionalHTMLBuilder::add_nav },
    { QStringLiteral("add_img_local"), &ProfessionalHTMLBuilder::add_img_local },
    { QStringLiteral("add_footer"), &ProfessionalHTMLBuilder::add_footer },
    { QStringLiteral("add_custom_button"), &ProfessionalHTMLBuilder::add_custom_button },
    { QStringLiteral("add_dynamic_pricing"), &ProfessionalHTMLBuilder::add_dynamic_pricing },
    { QStringLiteral("add_table"), &ProfessionalHTMLBuilder::add_table },
    { QStringLiteral("add_columns"), &ProfessionalHTMLBuilder::add_columns },
    { QStringLiteral("add_plain_columns"), &ProfessionalHTMLBuilder::add_plain_columns },
    { QStringLiteral("add_columns_with_divider"),
        &ProfessionalHTMLBuilder::add_columns_with_divider },
};

// Queues `answer` where the command will look for it: a list answers the
// several-field dialog, a text the text prompt or the file dialog, a number
// the integer prompt; no answer at all reads as a cancel.
void script(App &app, const QVariant &answer)
{
    // A QVariant with no type matches no branch and queues nothing, which the command reads as a
    // cancel.
    if (answer.typeId() == QMetaType::QStringList) {
        app.prompts.fields.push_back(answer.toStringList());
    } else if (answer.typeId() == QMetaType::QString) {
        // A string is queued for both the text prompt and the file dialog, since either command
        // kind may read it.
        app.prompts.texts.push_back(answer.toString());
        app.prompts.open_names.push_back(answer.toString());
    } else if (answer.typeId() == QMetaType::Int) {
        app.prompts.integers.push_back(answer.toInt());
    }
}

// What the command asked, as "kind|title|prompt(s)|bounds".
QString asked(const App &app)
{
    QStringList all;
    for (const auto &a : app.prompts.asked) {
        // Bounds show as "-" unless a bound is set; a missing bound prints as -1. A columns prompt
        // with bounds 2 and 4 gives "2..4".
        QString bounds = QStringLiteral("-");
        if (a.minimum || a.maximum)
            bounds
                = QStringLiteral("%1..%2").arg(a.minimum.value_or(-1)).arg(a.maximum.value_or(-1));
        // A multi-field dialog shows its prompts joined by commas; other kinds show their single
        // prompt. Non-integer kinds get an empty fourth field, hence the trailing "|" in the
        // expected strings.
        all.append(
            QStringList { a.kind, a.title, a.prompts.isEmpty() ? a.prompt : a.prompts.join(u','),
                a.kind == QStringLiteral("integer") ? bounds : QString() }
                .join(u'|'));
    }
    return all.join(QStringLiteral(" / "));
}

// A block counts as coloured when its layout carries any extra formats, which the highlighter
// adds.
bool coloured(const QTextBlock &block) { return !block.layout()->formats().isEmpty(); }

} // namespace

class TestSnippetCommands : public QObject
{
    Q_OBJECT

private slots:
    void asks_and_injects_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QVariant>("answer");
        QTest::addColumn<QString>("asked");
        QTest::addColumn<QString>("snippet");

        // Commands with an empty expected prompt string ask nothing and insert fixed text.
        QTest::newRow("nominal: paragraph")
            << "add_p" << QVariant() << QString() << paragraph_snippet();
        QTest::newRow("nominal: list") << "add_list" << QVariant() << QString() << list_snippet();
        QTest::newRow("nominal: hero") << "add_hero" << QVariant() << QString() << hero_snippet();
        QTest::newRow("nominal: form") << "add_form" << QVariant() << QString() << form_snippet();
        QTest::newRow("nominal: radio")
            << "add_radio" << QVariant() << QString() << radio_snippet();
        QTest::newRow("nominal: checkbox")
            << "add_check" << QVariant() << QString() << check_snippet();

        QTest::newRow("nominal: h1") << "add_h1" << QVariant(QStringLiteral("Welcome"))
                                     << "text|H1|Title:|" << QStringLiteral("<h1>Welcome</h1>");
        // An answer of spaces alone is inserted as given, unlike an empty answer, which cancels.
        QTest::newRow("nominal: h2 of spaces")
            << "add_h2" << QVariant(QStringLiteral("  ")) << "text|H2|Subtitle:|"
            << QStringLiteral("<h2>  </h2>");
        QTest::newRow("nominal: h3 with markup")
            << "add_h3" << QVariant(QStringLiteral("<em>x</em>")) << "text|H3|Minor Title:|"
            << QStringLiteral("<h3><em>x</em></h3>");
        const QStringList nav = { QStringLiteral("Acme"), QStringLiteral("Home"),
            QStringLiteral("/"), QStringLiteral("Blog"), QStringLiteral("/blog") };
        QTest::newRow("nominal: navigation")
            << "add_nav" << QVariant(nav) << "fields|Nav|Site Name:,Link 1:,URL 1:,Link 2:,URL 2:|"
            << nav_snippet(nav[0], nav[1], nav[2], nav[3], nav[4]);
        QTest::newRow("nominal: navigation, all empty")
            << "add_nav" << QVariant(QStringList(5))
            << "fields|Nav|Site Name:,Link 1:,URL 1:,Link 2:,URL 2:|"
            << nav_snippet({}, {}, {}, {}, {});
        QTest::newRow("nominal: footer")
            << "add_footer"
            << QVariant(QStringList { QStringLiteral("Acme"), QStringLiteral("2024") })
            << "fields|Footer|Company:,Year:|"
            << footer_snippet(QStringLiteral("Acme"), QStringLiteral("2024"));
        QTest::newRow("nominal: link button")
            << "add_custom_button"
            << QVariant(QStringList { QStringLiteral("Go"), QStringLiteral("#top") })
            << "fields|Btn|Label:,URL:|"
            << link_button_snippet(QStringLiteral("Go"), QStringLiteral("#top"));
        QTest::newRow("nominal: image")
            << "add_img_local" << QVariant(QStringLiteral("/tmp/a b.png"))
            << "open||Images (*.png *.jpg *.jpeg *.gif *.webp)|"
            << QStringLiteral("<img src=\"file:////tmp/a b.png\">");
        QTest::newRow("nominal: pricing") << "add_dynamic_pricing" << QVariant(2)
                                          << "integer|Pricing|Columns?|-" << *pricing_snippet(2);
        // The pricing prompt has no bounds, and -1 is passed on to pricing_snippet as given.
        QTest::newRow("nominal: pricing negative")
            << "add_dynamic_pricing" << QVariant(-1) << "integer|Pricing|Columns?|-"
            << *pricing_snippet(-1);
        // Answers " 3 " and "+2" give a 3-by-2 table, so the fields are read past surrounding
        // spaces and a leading plus sign.
        QTest::newRow("nominal: table")
            << "add_table" << QVariant(QStringList { QStringLiteral(" 3 "), QStringLiteral("+2") })
            << "fields|Table|Rows:,Columns:|" << *table_snippet(3, 2);
        QTest::newRow("nominal: columns")
            << "add_columns" << QVariant(3) << "integer|Columns|How many columns (2-4)?|2..4"
            << *columns_snippet(3);
        QTest::newRow("nominal: plain columns")
            << "add_plain_columns" << QVariant(2)
            << "integer|Columns|How many plain columns (2-4)?|2..4" << *plain_columns_snippet(2);
        QTest::newRow("nominal: columns with divider")
            << "add_columns_with_divider" << QVariant(4)
            << "integer|Columns|How many columns (2-4)?|2..4" << *divider_columns_snippet(4);
    }

    void asks_and_injects()
    {
        QFETCH(QString, command);
        QFETCH(QVariant, answer);
        QFETCH(QString, asked);
        QFETCH(QString, snippet);

        App app;
        script(app, answer);
        (app.builder.get()->*commands.at(command))();

        QCOMPARE(::asked(app), asked);
        // The snippet goes on its own line, indented by eight spaces, between the template and the
        // document's final line feed. With "<h1>Welcome</h1>" framed is 1 + 8 + 16 + 1 = 26
        // characters, so the cursor ends at 5832 + 26 = 5858.
        const QString framed = QStringLiteral("\n        ") + snippet + u'\n';
        QCOMPARE(app.text(), page_template() + framed + u'\n');
        QCOMPARE(app.cursor(), page_template().size() + framed.size());
        // Every snippet ends in a tag, which the re-colouring marks.
        QVERIFY(coloured(app.pane().document()->findBlock(app.cursor() - 2)));

        // A single undo removes the whole insertion, so each command must be one undo step.
        app.builder->undo_action();
        QCOMPARE(app.text(), page_template() + u'\n');
    }

    void no_answer_changes_nothing_data()
    {
        // Largest int, used to check that an oversized pricing count is refused.
        constexpr int huge = std::numeric_limits<int>::max();
        QTest::addColumn<QString>("command");
        QTest::addColumn<QVariant>("answer");

        QTest::newRow("nominal: h1 cancelled") << "add_h1" << QVariant();
        QTest::newRow("nominal: h2 empty") << "add_h2" << QVariant(QString());
        QTest::newRow("nominal: h3 cancelled") << "add_h3" << QVariant();
        QTest::newRow("nominal: navigation cancelled") << "add_nav" << QVariant();
        QTest::newRow("nominal: footer cancelled") << "add_footer" << QVariant();
        QTest::newRow("nominal: link button cancelled") << "add_custom_button" << QVariant();
        QTest::newRow("nominal: image cancelled") << "add_img_local" << QVariant(QString());
        QTest::newRow("nominal: pricing cancelled") << "add_dynamic_pricing" << QVariant();
        // Zero columns, a fraction, an empty or non-numeric field, an overflowing size or an empty
        // field list must all insert nothing.
        QTest::newRow("nominal: pricing 0") << "add_dynamic_pricing" << QVariant(0);
        QTest::newRow("robustness: pricing too large") << "add_dynamic_pricing" << QVariant(huge);
        QTest::newRow("nominal: table cancelled") << "add_table" << QVariant();
        QTest::newRow("robustness: table fraction")
            << "add_table" << QVariant(QStringList { QStringLiteral("1.5"), QStringLiteral("2") });
        QTest::newRow("robustness: table empty rows")
            << "add_table" << QVariant(QStringList { QString(), QStringLiteral("2") });
        QTest::newRow("robustness: table word")
            << "add_table" << QVariant(QStringList { QStringLiteral("2"), QStringLiteral("abc") });
        QTest::newRow("robustness: table too large")
            << "add_table"
            << QVariant(QStringList { QStringLiteral("2147483647"), QStringLiteral("2147483647") });
        QTest::newRow("robustness: table answer list empty")
            << "add_table" << QVariant(QStringList());
        QTest::newRow("nominal: columns cancelled") << "add_columns" << QVariant();
        QTest::newRow("nominal: plain columns cancelled") << "add_plain_columns" << QVariant();
        QTest::newRow("nominal: divider columns cancelled")
            << "add_columns_with_divider" << QVariant();
    }

    // Nothing inserted means the history keeps what it could redo and the
    // document is not touched, its colours included.
    void no_answer_changes_nothing()
    {
        QFETCH(QString, command);
        QFETCH(QVariant, answer);

        // The setup leaves both an undo step and a redo step, so the test can see whether a
        // command disturbs either.
        App app;
        QTextDocument *document = app.pane().document();
        QTextCursor raw(document);
        raw.movePosition(QTextCursor::End);
        raw.insertText(QStringLiteral("\n<b>raw</b>"));
        // A second cursor inserts at the start and is undone at once, so redo becomes available.
        QTextCursor(document).insertText(QStringLiteral("<i>undone</i>"));
        document->undo();
        const QString before = app.text();
        const int steps = document->availableUndoSteps();
        const int cursor = app.cursor();
        QVERIFY(document->isRedoAvailable());
        const int revision = document->revision();
        const auto colours = document->lastBlock().layout()->formats();

        script(app, answer);
        (app.builder.get()->*commands.at(command))();

        // Exactly one prompt is asked, even when the answer is then refused.
        QCOMPARE(app.prompts.asked.size(), 1);
        QCOMPARE(app.text(), before);
        QCOMPARE(document->availableUndoSteps(), steps);
        QVERIFY(document->isRedoAvailable());
        QCOMPARE(app.cursor(), cursor);
        // An unchanged revision shows the document was not edited at all, not merely edited and
        // restored.
        QCOMPARE(document->revision(), revision);
        QCOMPARE(document->lastBlock().layout()->formats(), colours);
    }

    void every_click_inserts_again_in_order()
    {
        App app;
        // The second insertion starts where the first one left the cursor, so the snippets follow
        // one after the other.
        app.builder->add_check();
        app.builder->add_check();
        const QString framed = QStringLiteral("\n        ") + check_snippet() + u'\n';
        QCOMPARE(app.text(), page_template() + framed + framed + u'\n');
    }
};

QTEST_MAIN(TestSnippetCommands)
#include "tst_snippet_commands.moc"
