// The window's keys, pressed while the editor holds the focus as a user's
// would be: the current page with Ctrl+S and the title, Ctrl+O and
// Ctrl+Shift+S, go to line, and zoom.

#include "content/page_template.h"
#include "file_helpers.h"
#include "files/page_file.h"
#include "files/recovery_copy.h"
#include "fixture.h"
#include "view/line_gutter.h"

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

using namespace pagewright;
using pagewright::testing::App;
using pagewright::testing::EditorState;
using pagewright::testing::read_file;
using pagewright::testing::write_file;

Q_DECLARE_METATYPE(std::optional<int>)

namespace {

const QString base_title = QStringLiteral("Pagewright 1.00 - https://pagewright.example");

// The window shown and active, the editor holding the focus: where the keys
// of a user who is typing go.
void show_typing(App &app)
{
    app.root->resize(1000, 700);
    app.root->show();
    app.root->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(app.root.get()));
    app.pane().setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), &app.pane());
}

void press(App &app, QKeyCombination keys)
{
    QTest::keyClick(&app.pane(), keys.key(), keys.keyboardModifiers());
}

QStringList asked_kinds(const App &app)
{
    QStringList kinds;
    for (const auto &asked : app.prompts.asked)
        kinds.append(asked.kind);
    return kinds;
}

QPushButton *button_named(const App &app, const QString &text)
{
    for (QPushButton *button : app.root->findChildren<QPushButton *>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

// Runs the steps of a table row: "open" (a.html), "open-b" (b.html in the
// folder "sub"), "open-missing", "type", "word" (typed, one undo step),
// "save-as" (Ctrl+Shift+S to c.html), "save-as-cancel", "save-as-fail" (to
// a folder), "ctrl-s" with no dialog answer queued, "undo" and "redo" (their
// keys), "reset", "reset-declined", and "close-save" (close, answering Save).
void run_steps(App &app, const QStringList &steps)
{
    for (const QString &step : steps) {
        if (step == QLatin1String("open")) {
            app.prompts.open_names = { app.path(QStringLiteral("a.html")) };
            press(app, Qt::CTRL | Qt::Key_O);
        } else if (step == QLatin1String("open-b")) {
            app.prompts.open_names = { app.path(QStringLiteral("sub/b.html")) };
            press(app, Qt::CTRL | Qt::Key_O);
        } else if (step == QLatin1String("open-missing")) {
            app.prompts.open_names = { app.path(QStringLiteral("missing.html")) };
            press(app, Qt::CTRL | Qt::Key_O);
        } else if (step == QLatin1String("type")) {
            QTest::keyClicks(&app.pane(), QStringLiteral("<p>typed</p>"));
        } else if (step == QLatin1String("word")) {
            QTest::keyClicks(&app.pane(), QStringLiteral("typed"));
        } else if (step == QLatin1String("save-as")) {
            app.prompts.save_names = { app.path(QStringLiteral("c.html")) };
            press(app, Qt::CTRL | Qt::SHIFT | Qt::Key_S);
        } else if (step == QLatin1String("save-as-cancel")) {
            app.prompts.save_names = { QString() };
            press(app, Qt::CTRL | Qt::SHIFT | Qt::Key_S);
        } else if (step == QLatin1String("save-as-fail")) {
            app.prompts.save_names = { app.path(QStringLiteral("sub")) };
            press(app, Qt::CTRL | Qt::SHIFT | Qt::Key_S);
        } else if (step == QLatin1String("ctrl-s")) {
            press(app, Qt::CTRL | Qt::Key_S);
        } else if (step == QLatin1String("undo")) {
            press(app, Qt::CTRL | Qt::Key_Z);
        } else if (step == QLatin1String("redo")) {
            press(app, Qt::CTRL | Qt::SHIFT | Qt::Key_Z);
        } else if (step == QLatin1String("reset") || step == QLatin1String("reset-declined")) {
            app.prompts.yes_no = { step == QLatin1String("reset") };
            app.builder->reset_code();
        } else if (step == QLatin1String("close-save")) {
            app.prompts.close_answers = { CloseAnswer::save };
            app.root->close();
        } else {
            QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
        }
    }
}

void lay_down_pages(const App &app)
{
    QVERIFY(QDir(app.dir.path()).mkdir(QStringLiteral("sub")));
    QVERIFY(write_file(app.path(QStringLiteral("a.html")), "<p>a</p>\n"));
    QVERIFY(write_file(app.path(QStringLiteral("sub/b.html")), "<p>b</p>\n"));
}

} // namespace

class TestKeys : public QObject
{
    Q_OBJECT

private slots:
    void current_page_in_title_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("page"); // the file name after the title, or none
        QTest::addColumn<bool>("unsaved"); // the title's mark
        const auto s = [](const char *steps) { return QString::fromLatin1(steps).split(u' '); };
        const QString a = QStringLiteral("a.html");
        QTest::newRow("nominal: at start") << QStringList() << QString() << false;
        QTest::newRow("nominal: opened") << s("open") << a << false;
        QTest::newRow("nominal: typed") << s("type") << QString() << true;
        QTest::newRow("nominal: opened and typed") << s("open type") << a << true;
        QTest::newRow("nominal: typed, then saved with Ctrl+S")
            << s("open type ctrl-s") << a << false;
        QTest::newRow("nominal: typed, then undone") << s("open word undo") << a << false;
        QTest::newRow("nominal: undone past the save") << s("open type ctrl-s undo") << a << true;
        QTest::newRow("nominal: saved under a name")
            << s("type save-as") << QStringLiteral("c.html") << false;
        QTest::newRow("nominal: opened, then saved under another name")
            << s("open save-as") << QStringLiteral("c.html") << false;
        QTest::newRow("nominal: opened one, then another")
            << s("open open-b") << QStringLiteral("b.html") << false;
        QTest::newRow("nominal: undo goes back to the page opened before")
            << s("open type open-b undo") << a << true;
        QTest::newRow("nominal: undo to the page as opened") << s("open open-b undo") << a << false;
        QTest::newRow("nominal: redo goes forward to the page opened after")
            << s("open type open-b undo redo") << QStringLiteral("b.html") << false;
        QTest::newRow("nominal: undo past the first open") << s("open undo") << QString() << false;
        QTest::newRow("nominal: reset after opening, unsaved")
            << s("open reset") << QString() << true;
        QTest::newRow("nominal: undo of the reset") << s("open reset undo") << a << false;
        QTest::newRow("robustness: reset declined") << s("open reset-declined") << a << false;
        QTest::newRow("robustness: open that fails keeps the page")
            << s("open open-missing") << a << false;
        QTest::newRow("robustness: save dialog cancelled keeps the page")
            << s("open save-as-cancel") << a << false;
        QTest::newRow("robustness: failed save keeps the page")
            << s("open save-as-fail") << a << false;
        QTest::newRow("robustness: failed save with no page")
            << s("type save-as-fail") << QString() << true;
    }

    // The title names the current page, which follows the text through
    // undo and redo, and marks text that differs from the page's saved text;
    // what fails or is cancelled leaves both as they were.
    void current_page_in_title()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, page);
        QFETCH(bool, unsaved);
        App app;
        lay_down_pages(app);
        show_typing(app);
        QCOMPARE(app.root->windowTitle(), base_title);
        run_steps(app, steps);
        QCOMPARE(app.root->windowTitle(),
            main_window_title(page.isEmpty() ? QString() : app.path(page), unsaved));
        QVERIFY(app.root->windowTitle().startsWith(base_title));
        QCOMPARE(app.root->windowTitle().endsWith(QStringLiteral(" *")), unsaved);
        QCOMPARE(QFileInfo(app.builder->current_page()).fileName(), page);
        QCOMPARE(app.builder->has_unsaved_text(), unsaved);
    }

    void ctrl_s_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("dialog_answer"); // for a save dialog, if one is asked
        QTest::addColumn<bool>("asks"); // whether a save dialog comes up
        QTest::addColumn<QString>("written"); // where the text goes, or nowhere
        QTest::addColumn<bool>("warns");
        const auto s = [](const char *steps) { return QString::fromLatin1(steps).split(u' '); };
        const QString c = QStringLiteral("c.html");
        QTest::newRow("nominal: no page yet, asks as SAVE HTML")
            << s("type") << c << true << c << false;
        QTest::newRow("nominal: no page yet, dialog cancelled")
            << s("type") << QString() << true << QString() << false;
        QTest::newRow("nominal: opened page, saved there without a dialog")
            << s("open type") << c << false << QStringLiteral("a.html") << false;
        QTest::newRow("nominal: page saved under a name, saved there again")
            << s("save-as type") << QString() << false << c << false;
        QTest::newRow("nominal: opened, saved elsewhere, goes to the new one")
            << s("open-b save-as type") << QString() << false << c << false;
        QTest::newRow("nominal: after a reset, asks again")
            << s("open reset type") << c << true << c << false;
        QTest::newRow("robustness: the page became a folder, warns")
            << s("open type") << QString() << false << QString() << true;
    }

    // Ctrl+S pressed in the editor writes the whole text to the current page
    // with the same write and warnings as SAVE HTML, and asks only when there
    // is no current page. The text is never typed into.
    void ctrl_s()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, dialog_answer);
        QFETCH(bool, asks);
        QFETCH(QString, written);
        QFETCH(bool, warns);
        App app;
        lay_down_pages(app);
        show_typing(app);
        run_steps(app, steps);
        if (warns) {
            QVERIFY(QFile::remove(app.path(QStringLiteral("a.html"))));
            QVERIFY(QDir(app.dir.path()).mkdir(QStringLiteral("a.html")));
        }
        const QString text = app.text();
        const int dialogs_before = int(asked_kinds(app).count(QStringLiteral("save")));
        app.prompts.save_names = { dialog_answer.isEmpty() ? QString() : app.path(dialog_answer) };

        press(app, Qt::CTRL | Qt::Key_S);

        QCOMPARE(app.text(), text);
        QCOMPARE(
            int(asked_kinds(app).count(QStringLiteral("save"))) - dialogs_before, asks ? 1 : 0);
        if (!written.isEmpty())
            QCOMPARE(read_file(app.path(written)), encode_page(text));
        QCOMPARE(app.prompts.warnings.size(), warns ? 1 : 0);
        if (warns)
            QVERIFY2(app.prompts.warnings.first().startsWith(QStringLiteral("Save HTML: ")),
                qPrintable(app.prompts.warnings.first()));
        // What was written is no longer unsaved; a failure leaves it unsaved.
        QCOMPARE(app.builder->has_unsaved_text(), written.isEmpty());
    }

    // Ctrl+S keeps the recovery copy as SAVE HTML does: a failed save leaves
    // the copy with the text, not naming the page; a save that succeeds takes
    // it away.
    void ctrl_s_keeps_the_recovery_copy_until_saved()
    {
        App app;
        lay_down_pages(app);
        show_typing(app);
        run_steps(app, { QStringLiteral("open"), QStringLiteral("type") });
        const QString folder = app.path(QStringLiteral("state/pagewright"));
        const auto copy = [&]() -> std::optional<RecoveryCopy> {
            const QStringList names = QDir(folder).entryList({ QStringLiteral("*.copy") });
            if (names.size() != 1)
                return std::nullopt;
            return decode_recovery_copy(read_file(folder + u'/' + names.first()));
        };
        QTRY_VERIFY_WITH_TIMEOUT(copy() && copy()->text == app.text(), 3000);

        const QString page = app.path(QStringLiteral("a.html"));
        QVERIFY(QFile::remove(page));
        QVERIFY(QDir(app.dir.path()).mkdir(QStringLiteral("a.html")));
        press(app, Qt::CTRL | Qt::Key_S);
        QCOMPARE(app.prompts.warnings.size(), 1);
        QVERIFY(copy());
        QCOMPARE(copy()->text, app.text());
        QCOMPARE(copy()->saving_to, QString());

        // The page is gone now: Ctrl+S asks before it writes it again.
        QVERIFY(QDir(app.dir.path()).rmdir(QStringLiteral("a.html")));
        app.prompts.yes_no = { true };
        press(app, Qt::CTRL | Qt::Key_S);
        QCOMPARE(app.prompts.asked.last().kind, QStringLiteral("yes_no"));
        QCOMPARE(read_file(page), encode_page(app.text()));
        QTRY_COMPARE_WITH_TIMEOUT(
            QDir(folder).entryList({ QStringLiteral("*.copy") }), QStringList(), 3000);
        QVERIFY(!app.builder->has_unsaved_text());
    }

    // SAVE HTML keeps its dialog, which starts at the current page.
    void save_dialog_starts_at_current_page()
    {
        App app;
        lay_down_pages(app);
        show_typing(app);
        app.builder->save();
        run_steps(app, { QStringLiteral("open-b") });
        app.builder->save();
        run_steps(app, { QStringLiteral("save-as-cancel") });
        QCOMPARE(app.prompts.suggested_saves,
            QStringList({ QString(), app.path(QStringLiteral("sub/b.html")),
                app.path(QStringLiteral("sub/b.html")) }));
    }

    void close_question_saves_as_ctrl_s_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<bool>("asks_for_name");
        QTest::newRow("nominal: a current page, written without a dialog")
            << QStringList { QStringLiteral("open") } << false;
        QTest::newRow("nominal: no current page, the dialog asks")
            << QStringList { QStringLiteral("reset-declined") } << true;
    }

    // Save in the question before closing does what Ctrl+S does.
    void close_question_saves_as_ctrl_s()
    {
        QFETCH(QStringList, steps);
        QFETCH(bool, asks_for_name);
        App app;
        lay_down_pages(app);
        show_typing(app);
        run_steps(app, steps);
        run_steps(app, { QStringLiteral("type") });
        const QString text = app.text();
        app.prompts.save_names = { app.path(QStringLiteral("c.html")) };
        run_steps(app, { QStringLiteral("close-save") });
        QVERIFY(!app.root->isVisible());
        QCOMPARE(asked_kinds(app).contains(QStringLiteral("save")), asks_for_name);
        QCOMPARE(read_file(
                     app.path(asks_for_name ? QStringLiteral("c.html") : QStringLiteral("a.html"))),
            encode_page(text));
    }

    void go_to_line_data()
    {
        QTest::addColumn<std::optional<int>>("answer");
        QTest::addColumn<int>("line"); // the line the cursor goes to, from 1; 0: stays
        QTest::newRow("nominal: first line") << std::optional<int>(1) << 1;
        QTest::newRow("nominal: a line in the middle") << std::optional<int>(2500) << 2500;
        QTest::newRow("nominal: the last line") << std::optional<int>(5001) << 5001;
        QTest::newRow("robustness: cancelled") << std::optional<int>() << 0;
        QTest::newRow("robustness: 0 is no answer") << std::optional<int>(0) << 0;
        QTest::newRow("robustness: past the last line") << std::optional<int>(5002) << 0;
    }

    // Ctrl+G asks for a line within 1 and the number of lines, puts the
    // cursor at its start and the line in the middle of the view; no answer
    // changes nothing.
    void go_to_line()
    {
        QFETCH(std::optional<int>, answer);
        QFETCH(int, line);
        App app;
        show_typing(app);
        QString page;
        for (int i = 1; i <= 5000; ++i)
            page += QStringLiteral("    <p>line %1</p>\n").arg(i);
        app.pane().replace_all(page);
        app.set_cursor(30, 20); // a selection, which the jump gives up
        const EditorState before(app);
        app.prompts.integers = { answer };

        press(app, Qt::CTRL | Qt::Key_G);

        QCOMPARE(asked_kinds(app), QStringList { QStringLiteral("integer") });
        const auto &asked = app.prompts.asked.first();
        QCOMPARE(asked.title, QStringLiteral("Go to Line"));
        QCOMPARE(asked.minimum, std::optional<int>(1));
        QCOMPARE(asked.maximum, std::optional<int>(5001));
        if (line == 0) {
            QCOMPARE(EditorState(app), before);
            return;
        }
        const TextStore &store = app.pane().store();
        QCOMPARE(app.cursor(), int(store.line_start(line - 1)));
        QVERIFY(!app.pane().has_selection());
        QCOMPARE(app.text(), before.text);
        const auto [first, last] = app.pane().shown_lines();
        QVERIFY2(first <= line - 1 && line - 1 <= last, "the line is not shown");
        // In the middle, unless the view cannot go further at either end.
        const QScrollBar *v = app.pane().verticalScrollBar();
        if (v->value() > v->minimum() && v->value() < v->maximum())
            QVERIFY2(qAbs((first + last) / 2 - (line - 1)) <= 1,
                qPrintable(QStringLiteral("lines %1 to %2 shown").arg(first).arg(last)));
        QCOMPARE(QApplication::focusWidget(), &app.pane());
    }

    void zoom_keys_data()
    {
        QTest::addColumn<QList<QKeyCombination>>("keys");
        QTest::addColumn<int>("steps");
        const auto plus = Qt::CTRL | Qt::Key_Plus;
        const auto equal = Qt::CTRL | Qt::Key_Equal;
        const auto minus = Qt::CTRL | Qt::Key_Minus;
        const auto zero = Qt::CTRL | Qt::Key_0;
        QTest::newRow("nominal: Ctrl+plus") << QList<QKeyCombination> { plus } << 1;
        QTest::newRow("nominal: Ctrl+= as Ctrl+plus")
            << QList<QKeyCombination> { equal, plus } << 2;
        QTest::newRow("nominal: Ctrl+minus") << QList<QKeyCombination> { minus, minus } << -2;
        QTest::newRow("nominal: Ctrl+0 back to the normal size")
            << QList<QKeyCombination> { plus, plus, plus, zero } << 0;
        QTest::newRow("nominal: Ctrl+0 after Ctrl+minus")
            << QList<QKeyCombination> { minus, zero } << 0;
    }

    // The zoom keys pressed in the editor change the text's size and line
    // height and type nothing; config.txt still holds only the geometry.
    void zoom_keys()
    {
        QFETCH(QList<QKeyCombination>, keys);
        QFETCH(int, steps);
        App app;
        show_typing(app);
        const QString text = app.text();
        const int normal_height = app.pane().line_height();
        for (QKeyCombination k : keys)
            press(app, k);
        QCOMPARE(app.pane().zoom_steps(), steps);
        QCOMPARE(app.pane().font().pointSize(), 12 + steps);
        if (steps > 0)
            QVERIFY(app.pane().line_height() > normal_height);
        else if (steps < 0)
            QVERIFY(app.pane().line_height() < normal_height);
        else
            QCOMPARE(app.pane().line_height(), normal_height);
        QCOMPARE(app.text(), text);
        QVERIFY(app.root->close());
        QVERIFY(QRegularExpression(QStringLiteral("^\\d+x\\d+\\+-?\\d+\\+-?\\d+$"))
                    .match(QString::fromLatin1(read_file(app.path(QStringLiteral("config.txt")))))
                    .hasMatch());
    }

    // F11 hides and shows the line numbers without touching the text; the
    // choice holds at the next start, from the user's settings, and
    // config.txt keeps the geometry alone.
    void f11_hides_the_line_numbers_until_shown_again()
    {
        QTemporaryDir config;
        const auto shared_config = [&](const QString &) {
            qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
        };
        {
            App app(shared_config);
            show_typing(app);
            QVERIFY(app.builder->line_numbers->isVisible());
            const EditorState before(app);
            press(app, Qt::Key_F11);
            QVERIFY(app.builder->line_numbers->isHidden());
            QCOMPARE(EditorState(app), before);
            QVERIFY(app.root->close());
            QVERIFY(!read_file(app.path(QStringLiteral("config.txt"))).contains("line"));
        }
        {
            App app(shared_config);
            show_typing(app);
            QVERIFY(app.builder->line_numbers->isHidden());
            press(app, Qt::Key_F11);
            QVERIFY(app.builder->line_numbers->isVisible());
        }
        App app(shared_config);
        show_typing(app);
        QVERIFY(app.builder->line_numbers->isVisible());
    }

    void keys_reach_the_window_from_the_editor_data()
    {
        QTest::addColumn<QKeyCombination>("keys");
        QTest::addColumn<QString>("asks");
        QTest::newRow("nominal: Ctrl+O") << (Qt::CTRL | Qt::Key_O) << QStringLiteral("open");
        QTest::newRow("nominal: Ctrl+S") << (Qt::CTRL | Qt::Key_S) << QStringLiteral("save");
        QTest::newRow("nominal: Ctrl+Shift+S")
            << (Qt::CTRL | Qt::SHIFT | Qt::Key_S) << QStringLiteral("save");
        QTest::newRow("nominal: Ctrl+G") << (Qt::CTRL | Qt::Key_G) << QStringLiteral("integer");
    }

    // Each key, pressed while the editor holds the focus, brings up its
    // prompt once and is neither typed nor taken by the editor.
    void keys_reach_the_window_from_the_editor()
    {
        QFETCH(QKeyCombination, keys);
        QFETCH(QString, asks);
        App app;
        show_typing(app);
        const EditorState before(app);
        press(app, keys);
        QCOMPARE(asked_kinds(app), QStringList { asks });
        QCOMPARE(EditorState(app), before);
    }

    // The buttons whose commands have keys name them.
    void tooltips_name_the_keys()
    {
        App app;
        const auto tip = [&](const char *text) {
            QPushButton *button = button_named(app, QString::fromUtf8(text));
            return button ? button->toolTip() : QStringLiteral("<no button>");
        };
        QVERIFY2(tip("📂 OPEN HTML FILE").contains(QStringLiteral("Ctrl+O")),
            qPrintable(tip("📂 OPEN HTML FILE")));
        QVERIFY2(tip("💾 SAVE HTML").contains(QStringLiteral("Ctrl+Shift+S")),
            qPrintable(tip("💾 SAVE HTML")));
        QVERIFY2(
            tip("💾 SAVE HTML").contains(QStringLiteral("Ctrl+S ")), qPrintable(tip("💾 SAVE HTML")));
        QVERIFY2(tip("↩ UNDO").contains(QStringLiteral("Ctrl+Z")), qPrintable(tip("↩ UNDO")));
        QVERIFY2(tip("↪ REDO").contains(QStringLiteral("Ctrl+")), qPrintable(tip("↪ REDO")));
        QCOMPARE(tip("H1 Main Title"), QString());
    }
};

QTEST_MAIN(TestKeys)
#include "tst_keys.moc"
