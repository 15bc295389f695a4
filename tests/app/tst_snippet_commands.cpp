/*
 * Runs each snippet command of the builder through the test fixture's scripted prompts and checks
 * what it asked, what it inserted, where the cursor ended and whether the colours match a
 * colouring from scratch. A table from names to member pointers lets data rows pick a command by
 * name. script() queues an answer before the call, because the command reads its answers from the
 * fixture's queues, and asked() flattens the prompts recorded afterwards into one string that can
 * be compared. Further tests check that cancelled or invalid answers leave the editor state as it
 * was, that counts past the generated-text bound give one warning and no change, that the largest
 * counts a warning names go in silently, that negative counts build what 0 builds, and that
 * repeated clicks append in order.
 */
#include "content/page_template.h"
#include "content/snippets.h"
#include "fixture.h"

#include <QLocale>
#include <QTest>

#include <limits>
#include <map>

using namespace pagewright;
using pagewright::testing::App;
using pagewright::testing::coloured_map;
using pagewright::testing::EditorState;
using pagewright::testing::expected_map;
using Action = ProfessionalHTMLBuilder::Action;

namespace {

const QString nothing = QStringLiteral("(nothing)");

// Keys are the strings in the data rows' "command" column. Lookups use at(), which throws
// std::out_of_range for a name not listed, so a misspelt row fails instead of running nothing.
// Each value is called as (builder->*action)() with no arguments.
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
    // The branch is chosen by type id. A default QVariant matches none of them and queues nothing.
    // An empty QString still has the QString type, so it queues an empty text rather than no
    // answer.
    if (answer.typeId() == QMetaType::QStringList) {
        app.prompts.fields.push_back(answer.toStringList());
    } else if (answer.typeId() == QMetaType::QString) {
        // One string feeds both queues because the caller does not say whether the command shows a
        // text prompt or a file dialog. The h1 to h3 rows and the image row share this branch.
        app.prompts.texts.push_back(answer.toString());
        app.prompts.open_names.push_back(answer.toString());
    } else if (answer.typeId() == QMetaType::Int) {
        // Only a plain int reaches this queue. The count rows, including INT_MAX, all pass int
        // literals.
        app.prompts.integers.push_back(answer.toInt());
    }
}

// What the command asked, as "kind|title|prompt(s)|bounds".
QString asked(const App &app)
{
    // Each recorded prompt becomes kind|title|prompt|bounds, and the entries are joined with " /
    // ". If nothing was asked the result is empty, which matches the rows that expect QString().
    QStringList all;
    for (const auto &a : app.prompts.asked) {
        // Integer prompts show "-" when neither limit is set. Otherwise they show "min..max" with
        // a missing side printed as -1, so the columns prompt with limits 2 and 4 gives "2..4".
        QString bounds = QStringLiteral("-");
        if (a.minimum || a.maximum)
            bounds
                = QStringLiteral("%1..%2").arg(a.minimum.value_or(-1)).arg(a.maximum.value_or(-1));
        // The several-field dialog records a list of prompts, which are joined with commas. Every
        // other kind has a single prompt. Non-integer kinds get an empty fourth field, so their
        // expected strings end in a bare bar, as in "text|H1|Title:|".
        all.append(
            QStringList { a.kind, a.title, a.prompts.isEmpty() ? a.prompt : a.prompts.join(u','),
                a.kind == QStringLiteral("integer") ? bounds : QString() }
                .join(u'|'));
    }
    return all.join(QStringLiteral(" / "));
}

} // namespace

// Qt Test runs each private slot as a test. A slot whose name ends in _data supplies the rows for
// the slot of the same name without that suffix.
class TestSnippetCommands : public QObject
{
    Q_OBJECT

private slots:
    // The warnings group digits as the locale does; these texts are English's.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    // Columns are the command's name, the answer to queue, the expected asked() text, and the
    // snippet expected before the frame is added around it.
    void asks_and_injects_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QVariant>("answer");
        QTest::addColumn<QString>("asked");
        QTest::addColumn<QString>("snippet");

        // Commands that ask nothing get no answer and expect an empty asked() text.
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
        // Text goes in as typed. Two spaces stay two spaces, and markup in the answer is not
        // escaped.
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
        // QStringList(5) holds five empty strings, so the dialog is answered with every field
        // empty rather than cancelled.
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
        // Pricing's integer prompt has no limits, so even -1 is accepted and builds whatever
        // pricing_snippet(-1) gives.
        QTest::newRow("nominal: pricing") << "add_dynamic_pricing" << QVariant(2)
                                          << "integer|Pricing|Columns?|-" << *pricing_snippet(2);
        QTest::newRow("nominal: pricing negative")
            << "add_dynamic_pricing" << QVariant(-1) << "integer|Pricing|Columns?|-"
            << *pricing_snippet(-1);
        // Table answers are text. " 3 " and "+2" are read as 3 and 2, so surrounding spaces and a
        // leading plus sign are accepted.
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
        // The answer must be queued before the call, because the command reads it while it runs.
        script(app, answer);
        (app.builder.get()->*commands.at(command))();

        // The scope operator reaches the free function, which the local QString named asked hides.
        QCOMPARE(::asked(app), asked);
        // The snippet goes in after a newline and eight spaces and is followed by a newline, all
        // at the end of the template.
        const QString framed = QStringLiteral("\n        ") + snippet + u'\n';
        QCOMPARE(app.text(), page_template() + framed + u'\n');
        // The cursor ends just after the frame. For a snippet of length n it stands at the
        // template's size + n + 10.
        QCOMPARE(app.cursor(), page_template().size() + framed.size());
        QCOMPARE(app.wrong_shown_colours(), QString());
        QCOMPARE(coloured_map(app.pane(), app.builder->highlighter()), expected_map(app.text()));

        // One undo removes the whole insertion and leaves the template with its trailing newline.
        app.builder->undo_action();
        QCOMPARE(app.text(), page_template() + u'\n');
        QCOMPARE(coloured_map(app.pane(), app.builder->highlighter()), expected_map(app.text()));
    }

    void no_answer_changes_nothing_data()
    {
        // INT_MAX cards is the count used to reach the bound, which warns. Zero does not warn.
        constexpr int huge = std::numeric_limits<int>::max();
        QTest::addColumn<QString>("command");
        QTest::addColumn<QVariant>("answer");
        // Only a count beyond the program's own bound is told to the user.
        QTest::addColumn<bool>("warns");

        QTest::newRow("nominal: h1 cancelled") << "add_h1" << QVariant() << false;
        // An empty text is an answer, not a cancel, yet it still inserts nothing.
        QTest::newRow("nominal: h2 empty") << "add_h2" << QVariant(QString()) << false;
        QTest::newRow("nominal: h3 cancelled") << "add_h3" << QVariant() << false;
        QTest::newRow("nominal: navigation cancelled") << "add_nav" << QVariant() << false;
        QTest::newRow("nominal: footer cancelled") << "add_footer" << QVariant() << false;
        QTest::newRow("nominal: link button cancelled")
            << "add_custom_button" << QVariant() << false;
        QTest::newRow("nominal: image cancelled")
            << "add_img_local" << QVariant(QString()) << false;
        QTest::newRow("nominal: pricing cancelled") << "add_dynamic_pricing" << QVariant() << false;
        QTest::newRow("nominal: pricing 0") << "add_dynamic_pricing" << QVariant(0) << false;
        QTest::newRow("robustness: pricing too large")
            << "add_dynamic_pricing" << QVariant(huge) << true;
        QTest::newRow("nominal: table cancelled") << "add_table" << QVariant() << false;
        // A fraction, an empty field or a word in either table field is rejected without a
        // warning.
        QTest::newRow("robustness: table fraction")
            << "add_table" << QVariant(QStringList { QStringLiteral("1.5"), QStringLiteral("2") })
            << false;
        QTest::newRow("robustness: table empty rows")
            << "add_table" << QVariant(QStringList { QString(), QStringLiteral("2") }) << false;
        QTest::newRow("robustness: table word")
            << "add_table" << QVariant(QStringList { QStringLiteral("2"), QStringLiteral("abc") })
            << false;
        QTest::newRow("robustness: table empty columns")
            << "add_table" << QVariant(QStringList { QStringLiteral("2"), QString() }) << false;
        QTest::newRow("robustness: table too large")
            << "add_table"
            << QVariant(QStringList { QStringLiteral("2147483647"), QStringLiteral("2147483647") })
            << true;
        // An empty list answers the dialog with no fields at all, which must also change nothing.
        QTest::newRow("robustness: table answer list empty")
            << "add_table" << QVariant(QStringList()) << false;
        QTest::newRow("nominal: columns cancelled") << "add_columns" << QVariant() << false;
        QTest::newRow("nominal: plain columns cancelled")
            << "add_plain_columns" << QVariant() << false;
        QTest::newRow("nominal: divider columns cancelled")
            << "add_columns_with_divider" << QVariant() << false;
    }

    // Nothing inserted means the history keeps what it could redo and the
    // text is not touched, its colours included.
    void no_answer_changes_nothing()
    {
        QFETCH(QString, command);
        QFETCH(QVariant, answer);
        QFETCH(bool, warns);

        App app;
        EditorPane &pane = app.pane();
        // Builds a history with a redo step pending: one insertion at the end, then one at the
        // start that is undone.
        app.set_cursor(int(pane.store().size()));
        pane.insert_at_cursor(QStringLiteral("\n<b>raw</b>"));
        app.set_cursor(0);
        pane.insert_at_cursor(QStringLiteral("<i>undone</i>"));
        pane.undo();
        QVERIFY(pane.is_redo_available());
        // EditorState is compared with == after the command, so the snapshot covers whatever that
        // type holds.
        const EditorState before(app);

        script(app, answer);
        (app.builder.get()->*commands.at(command))();

        // Exactly one prompt is shown even for invalid answers, so the command never asks again.
        QCOMPARE(app.prompts.asked.size(), 1);
        QCOMPARE(app.prompts.warnings.size(), warns ? 1 : 0);
        QCOMPARE(EditorState(app), before);
    }

    // The bound on a generated text is the program's, not the user's mistake:
    // the warning says so and names the largest count that would fit.
    void too_large_counts_warn_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QVariant>("answer");
        QTest::addColumn<QString>("warning");

        // Numbers are grouped with commas because initTestCase sets English (United States) as the
        // default locale. %1 takes the grouped count of cards.
        const QString pricing = QStringLiteral("Pricing: A pricing grid of %1 cards is too large "
                                               "to insert: its HTML would run past 4,000,000 "
                                               "characters. At most 62,672 cards fit.");
        // This common opening ends in a space because each row appends the hint that fits its
        // counts.
        const QString table = QStringLiteral("Table: This table is too large to insert: its HTML "
                                             "would run past 4,000,000 characters. ");
        const auto answers = [](const char *rows, const char *columns) {
            return QVariant(
                QStringList { QString::fromLatin1(rows), QString::fromLatin1(columns) });
        };

        QTest::newRow("nominal: pricing 70000")
            << "add_dynamic_pricing" << QVariant(70000) << pricing.arg(QStringLiteral("70,000"));
        QTest::newRow("nominal: pricing one card past the largest")
            << "add_dynamic_pricing" << QVariant(62673) << pricing.arg(QStringLiteral("62,673"));
        // A table of 2000 rows by 100 columns is too large. The hint gives both ways out: keeping
        // 100 columns allows 1,953 rows, and keeping 2,000 rows allows 97 columns.
        QTest::newRow("nominal: table 2000 x 100") << "add_table" << answers("2000", "100")
                                                   << table
                + QStringLiteral("With 100 columns, at most 1,953 rows fit; with 2,000 rows, at "
                                 "most 97 columns.");
        // One row past 1,953 with 100 columns. At 1,954 rows, 99 columns still fit.
        QTest::newRow("nominal: table one row past the largest")
            << "add_table" << answers("1954", "100")
            << table
                + QStringLiteral("With 100 columns, at most 1,953 rows fit; with 1,954 rows, at "
                                 "most 99 columns.");
        // With one column only the row limit is named, with the singular "column".
        QTest::newRow("nominal: table whose rows alone are too many")
            << "add_table" << answers("400000", "1")
            << table + QStringLiteral("With 1 column, at most 124,576 rows fit.");
        QTest::newRow("nominal: table whose header alone is too long")
            << "add_table" << answers("0", "200000")
            << table + QStringLiteral("With 0 rows, at most 186,865 columns fit.");
        // -3 rows reads as 0 rows and gives the same message as the 0-row case above.
        QTest::newRow("robustness: negative rows count as 0")
            << "add_table" << answers("-3", "200000")
            << table + QStringLiteral("With 0 rows, at most 186,865 columns fit.");
        // Counts beyond int, even with a plus sign, are read as too large rather than rejected as
        // text. The hint gives each limit with the other count at zero.
        QTest::newRow("robustness: both counts beyond int")
            << "add_table" << answers("99999999999", "+99999999999")
            << table
                + QStringLiteral("Even with no columns at most 363,630 rows fit, and with no rows "
                                 "at most 186,865 columns.");
    }

    void too_large_counts_warn()
    {
        QFETCH(QString, command);
        QFETCH(QVariant, answer);
        QFETCH(QString, warning);

        App app;
        const QString before = app.text();
        script(app, answer);
        (app.builder.get()->*commands.at(command))();
        // Exactly one warning is raised, and the text is left unchanged.
        QCOMPARE(app.prompts.warnings, QStringList { warning });
        QCOMPARE(app.text(), before);
    }

    // The counts a warning names do fit, and go in without a word.
    void largest_named_counts_insert_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QVariant>("answer");
        // These are the largest counts that the warnings above name.
        QTest::newRow("nominal: 62672 cards") << "add_dynamic_pricing" << QVariant(62672);
        QTest::newRow("nominal: 1953 rows of 100 columns")
            << "add_table"
            << QVariant(QStringList { QStringLiteral("1953"), QStringLiteral("100") });
        QTest::newRow("nominal: 2000 rows of 97 columns")
            << "add_table"
            << QVariant(QStringList { QStringLiteral("2000"), QStringLiteral("97") });
        QTest::newRow("nominal: 186865 header cells")
            << "add_table"
            << QVariant(QStringList { QStringLiteral("0"), QStringLiteral("186865") });
    }

    void largest_named_counts_insert()
    {
        QFETCH(QString, command);
        QFETCH(QVariant, answer);

        App app;
        const qsizetype before = app.text().size();
        script(app, answer);
        (app.builder.get()->*commands.at(command))();
        QVERIFY(app.prompts.warnings.isEmpty());
        // The bound the warning texts name is 4,000,000 characters. Growth past nine tenths of
        // max_generated_length shows these counts come close to it. The multiplication comes
        // first, so integer division loses no precision.
        QVERIFY(app.text().size() > before + max_generated_length * 9 / 10);
    }

    // A negative count builds what 0 builds, without a word.
    void negative_counts_say_nothing_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QVariant>("answer");
        QTest::addColumn<QString>("inserted");
        // A negative card count gives the grid with no cards, its closing tag on the next line
        // after eight spaces.
        QTest::newRow("nominal: pricing negative gives the empty grid")
            << "add_dynamic_pricing" << QVariant(-70000)
            << QStringLiteral("<div class=\"price-grid\">\n        </div>");
        QTest::newRow("nominal: table of negative counts is empty")
            << "add_table"
            << QVariant(QStringList { QStringLiteral("-2000"), QStringLiteral("-1") })
            << table_snippet(0, 0).value_or(QString());
        // Rows below the int range count as 0 rows, like any other negative count.
        QTest::newRow("robustness: table rows below int are 0 rows")
            << "add_table"
            << QVariant(QStringList { QStringLiteral("-99999999999"), QStringLiteral("2") })
            << table_snippet(0, 2).value_or(QString());
    }

    void negative_counts_say_nothing()
    {
        QFETCH(QString, command);
        QFETCH(QVariant, answer);
        QFETCH(QString, inserted);

        App app;
        const QString before = app.text();
        script(app, answer);
        (app.builder.get()->*commands.at(command))();
        QVERIFY(app.prompts.warnings.isEmpty());
        // chopped(1) drops the page's final newline, and it is added back after the framed
        // snippet.
        QCOMPARE(app.text(), before.chopped(1) + framed_snippet(inserted) + u'\n');
    }

    // Clicking the same command twice with no cursor move puts the second copy right after the
    // first. Each insertion leaves the cursor after its frame, so the framed text appears twice in
    // a row.
    void every_click_inserts_again_in_order()
    {
        App app;
        app.builder->add_check();
        app.builder->add_check();
        const QString framed = QStringLiteral("\n        ") + check_snippet() + u'\n';
        QCOMPARE(app.text(), page_template() + framed + framed + u'\n');
    }
};

// QTEST_MAIN supplies main(), which creates the application and runs every slot. The moc include
// is needed because this Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestSnippetCommands)
#include "tst_snippet_commands.moc"
