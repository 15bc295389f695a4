/*
 * Exercises the modal dialogs behind the prompter: the several-field MultiInputDialog on its own,
 * then the QtPrompter questions, text, integer, file and warning prompts that open real Qt
 * dialogs. A test that opens a blocking dialog first queues a drive function with when_modal. That
 * function runs inside the dialog's own event loop once the dialog is the active modal widget,
 * types or clicks into it, and then closes anything still open. The blocking call then returns and
 * the test checks its result. init gives every test a fresh, shown 800 by 600 parent at 200,150,
 * and cleanup destroys it along with any child widgets a test created.
 */
#include "app/prompter.h"
#include "content/multi_input_dialog.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QGlyphRun>
#include <QGridLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLayoutItem>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTextLayout>
#include <QTimer>

#include <functional>
#include <memory>

// These declarations let QTest::addColumn and QFETCH carry the two answer enums in data tables.
Q_DECLARE_METATYPE(pagewright::CloseAnswer)
Q_DECLARE_METATYPE(pagewright::RestoreAnswer)

using namespace pagewright;

namespace {

// The layout test and the prompter tests rely on the length and order of these prompts; for
// example, the prompter test types into index 2, "URL 1:", and expects five entries.
const QStringList nav_prompts = { QStringLiteral("Site Name:"), QStringLiteral("Link 1:"),
    QStringLiteral("URL 1:"), QStringLiteral("Link 2:"), QStringLiteral("URL 2:") };

// Runs `drive` on the modal dialog once it is up, from inside its own event
// loop; a dialog left open is closed so that a failing test cannot hang.
void when_modal(std::function<void(QWidget *)> drive)
{
    // A zero timeout fires on the next pass of an event loop, which is the modal dialog's exec
    // loop, because the caller opens the dialog and blocks right after. So when_modal must be
    // called before the dialog is opened, not after.
    QTimer::singleShot(0, [drive] {
        QWidget *dialog = QApplication::activeModalWidget();
        // QVERIFY returns from this lambda only. The failure is still recorded for the running
        // test, and the blocking call is left to time out or return on its own.
        QVERIFY(dialog);
        drive(dialog);
        // This close runs even when drive failed partway, so the blocking call always returns. A
        // test that wants to prove the dialog closed itself must read isVisible inside drive,
        // before this point.
        if (QWidget *left = QApplication::activeModalWidget())
            left->close();
    });
}

// Returns the widget in a grid cell. If the cell holds a nested layout, it returns that layout's
// first widget. It returns null for an empty cell or an empty nested layout.
QWidget *widget_at(QGridLayout *grid, int row, int column)
{
    // itemAtPosition gives null for a cell with nothing in it, which the caller's qobject_cast and
    // QVERIFY then report.
    QLayoutItem *item = grid->itemAtPosition(row, column);
    if (!item)
        return nullptr;
    if (item->widget())
        return item->widget();
    return item->layout() && item->layout()->count() ? item->layout()->itemAt(0)->widget()
                                                     : nullptr;
}

// Gives the pixel width of n zeros in the widget's own font, used as a width counted in
// characters; for example, zeros(entry, 40) is the width of forty '0' glyphs.
int zeros(const QWidget *w, int n) { return w->fontMetrics().horizontalAdvance(QString(n, u'0')); }

} // namespace

// The QObject whose private slots QTest runs as tests. Each slot named x_data fills the table that
// slot x then reads with QFETCH, and init and cleanup run around every test.
class TestInputDialogs : public QObject
{
    Q_OBJECT

    std::unique_ptr<QWidget> parent;

private slots:
    // Each test gets a new top-level parent, so focus, geometry and child widgets left by one test
    // cannot leak into the next.
    void init()
    {
        parent = std::make_unique<QWidget>();
        parent->setGeometry(200, 150, 800, 600);
        parent->show();
        // The wait ensures mapToGlobal and the window geometry are real before the centring and
        // focus tests read them.
        QVERIFY(QTest::qWaitForWindowExposed(parent.get()));
    }

    // Resetting deletes the parent and, with it, any child widgets a test created, such as the
    // line edits in the focus tests.
    void cleanup() { parent.reset(); }

    // The first half checks structure on a dialog that is never shown; the second half shows it,
    // because widget geometries are settled only once the layout has run.
    void lays_out_one_row_per_prompt()
    {
        MultiInputDialog dialog(parent.get(), QStringLiteral("Nav"), nav_prompts);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Nav"));
        QVERIFY(dialog.isModal());
        QVERIFY(dialog.isWindow());
        QCOMPARE(dialog.parentWidget(), parent.get());
        // No answer exists before OK is clicked, so result starts out empty.
        QVERIFY(!dialog.result);
        QCOMPARE(dialog.entries.size(), nav_prompts.size());

        // Each row i holds the prompt's label in column 0 and entries[i] in column 1.
        auto *grid = qobject_cast<QGridLayout *>(dialog.layout());
        QVERIFY(grid);
        for (int i = 0; i < nav_prompts.size(); ++i) {
            auto *label = qobject_cast<QLabel *>(widget_at(grid, i, 0));
            QVERIFY(label);
            QCOMPARE(label->text(), nav_prompts[i]);
            // The entry may sit directly in the cell or first in a nested layout; widget_at
            // handles both.
            QCOMPARE(widget_at(grid, i, 1), dialog.entries[i]);
            QVERIFY(dialog.entries[i]->text().isEmpty());
            // Every field is at least forty zeros wide in its own font.
            QVERIFY(dialog.entries[i]->width() >= zeros(dialog.entries[i], 40));
        }

        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // Labels hug the fields, and all fields share one left edge.
        for (int i = 0; i < nav_prompts.size(); ++i) {
            QWidget *label = widget_at(grid, i, 0);
            const int label_right = label->geometry().right();
            const int field_left = dialog.entries[i]->geometry().left();
            // geometry().right() is left + width - 1, so the extra minus one leaves the empty gap;
            // for example, a label ending at x 99 and a field starting at 120 gives 120 - 99 - 1 =
            // 20 pixels.
            QCOMPARE(field_left - label_right - 1, 20);
            // Comparing every row with row 0 checks that the field column does not move with
            // longer labels.
            QCOMPARE(field_left, dialog.entries[0]->geometry().left());
        }

        QPushButton *ok = dialog.ok_button();
        QPushButton *cancel = dialog.cancel_button();
        QCOMPARE(ok->text(), QStringLiteral("OK"));
        QCOMPARE(cancel->text(), QStringLiteral("Cancel"));
        // OK stands to the left of Cancel with no overlap.
        QVERIFY(ok->geometry().right() < cancel->geometry().left());
        // One size for both, though only OK has colours of its own.
        QCOMPARE(ok->size(), cancel->size());
        QCOMPARE(ok->geometry().top(), cancel->geometry().top());
        // OK is at least ten zeros wide; since both sizes are equal, so is Cancel.
        QVERIFY(ok->width() >= zeros(ok, 10));
        QVERIFY(ok->geometry().top() > dialog.entries.last()->geometry().bottom());
        // The pair stands centred under the two columns.
        const int centre = (ok->geometry().left() + cancel->geometry().right()) / 2;
        // The midpoint uses integer division, so an off-by-one difference from the dialog's half
        // width is allowed.
        QVERIFY(qAbs(centre - dialog.width() / 2) <= 1);

        // grab renders the button off-screen. The pixel three rows down at mid-width must be
        // exactly this colour, which comes from OK's own style and not from the platform's.
        const QImage face = ok->grab().toImage();
        QCOMPARE(face.pixelColor(face.width() / 2, 3), QColor(QStringLiteral("#27ae60")));
        // With neither button default nor autoDefault, Return in the dialog has no button to
        // press; return_and_escape_do_nothing relies on this.
        QVERIFY(!ok->isDefault() && !ok->autoDefault());
        QVERIFY(!cancel->isDefault() && !cancel->autoDefault());
    }

    // No field takes the keyboard focus on opening: while the dialog waits
    // for its answers, the dialog itself holds it.
    void dialog_holds_the_focus_while_open()
    {
        QtPrompter prompter(parent.get());
        bool checked = false;
        when_modal([&checked](QWidget *dialog) {
            // Window activation is asynchronous, so QTRY retries until the dialog becomes the
            // active window.
            QTRY_COMPARE(QApplication::activeWindow(), dialog);
            // The focus widget is the dialog itself, not any of its entries.
            QCOMPARE(QApplication::focusWidget(), dialog);
            checked = true;
        });
        prompter.ask_fields(QStringLiteral("Nav"), nav_prompts);
        // checked proves that drive ran, which means ask_fields really opened a modal dialog.
        QVERIFY(checked);
    }

    // Answers in Chinese or Japanese show as letters in the fields, not boxes.
    void fields_draw_chinese_and_japanese()
    {
        // The dialog is built but never shown; only the entry's font matters here.
        MultiInputDialog dialog(parent.get(), QStringLiteral("Footer"),
            { QStringLiteral("Company:"), QStringLiteral("Year:") });
        for (const QString &text :
            { QStringLiteral("北京网页有限公司"), QStringLiteral("株式会社ウェブ") }) {
            // The font is taken from the first entry, so this checks the font the field actually
            // draws with, including the fallback fonts QTextLayout picks per script.
            QTextLayout layout(text, dialog.entries[0]->font());
            layout.beginLayout();
            // Shaping happens only between beginLayout and endLayout, and one line is enough to
            // give glyphRuns for the whole string.
            layout.createLine();
            layout.endLayout();
            for (const QGlyphRun &run : layout.glyphRuns()) {
                // In a font, glyph index 0 is the missing-glyph box, so any zero means some
                // character would show as a box.
                for (quint32 glyph : run.glyphIndexes())
                    QVERIFY2(glyph != 0, qPrintable(text));
            }
        }
    }

    // The rows cover empty fields, leading and trailing spaces, and markup and entities, to show
    // that ask returns the text with no trimming or escaping.
    void ok_gives_the_texts_as_typed_data()
    {
        QTest::addColumn<QStringList>("typed");
        QTest::newRow("nominal: all fields empty") << QStringList { QString(), QString() };
        QTest::newRow("nominal: spaces kept")
            << QStringList { QStringLiteral("  Acme "), QStringLiteral(" 2024") };
        QTest::newRow("nominal: markup and quotes kept")
            << QStringList { QStringLiteral("<b>\"x\"</b>"), QStringLiteral("&amp;") };
    }

    void ok_gives_the_texts_as_typed()
    {
        QFETCH(QStringList, typed);
        // This stays empty if ask never returns an answer.
        std::optional<QStringList> result;
        when_modal([&](QWidget *w) {
            auto *dialog = qobject_cast<MultiInputDialog *>(w);
            QVERIFY(dialog);
            QCOMPARE(dialog->windowTitle(), QStringLiteral("Footer"));
            for (int i = 0; i < typed.size(); ++i)
                QTest::keyClicks(dialog->entries[i], typed[i]);
            QTest::mouseClick(dialog->ok_button(), Qt::LeftButton);
        });
        // ask blocks until drive clicks OK.
        result = MultiInputDialog::ask(parent.get(), QStringLiteral("Footer"),
            { QStringLiteral("Company:"), QStringLiteral("Year:") });
        QVERIFY(result);
        // A QStringList of null QStrings compares equal to one of empty strings, so the first row
        // matches fields that were left untouched.
        QCOMPARE(*result, typed);
    }

    void cancel_and_close_give_nothing_data()
    {
        QTest::addColumn<bool>("by_close_control");
        // Both rows must give no answer, whether the dialog is left with Cancel or with the
        // window's close control.
        QTest::newRow("nominal: Cancel") << false;
        QTest::newRow("nominal: window's close control") << true;
    }

    void cancel_and_close_give_nothing()
    {
        QFETCH(bool, by_close_control);
        bool closed = false;
        when_modal([&](QWidget *w) {
            auto *dialog = qobject_cast<MultiInputDialog *>(w);
            QVERIFY(dialog);
            // A non-empty field shows that Cancel or close discards typed text, rather than just
            // returning blank fields.
            QTest::keyClicks(dialog->entries[0], QStringLiteral("3"));
            if (by_close_control)
                dialog->close();
            else
                QTest::mouseClick(dialog->cancel_button(), Qt::LeftButton);
            // This is read before when_modal's own close runs, so true means Cancel or close hid
            // the dialog itself.
            closed = !dialog->isVisible();
        });
        const auto result = MultiInputDialog::ask(parent.get(), QStringLiteral("Table"),
            { QStringLiteral("Rows:"), QStringLiteral("Columns:") });
        QVERIFY(closed);
        // ask gives no value, not a list of texts, when the dialog is left without OK.
        QVERIFY(!result);
    }

    void return_and_escape_do_nothing()
    {
        MultiInputDialog dialog(parent.get(), QStringLiteral("Btn"),
            { QStringLiteral("Label:"), QStringLiteral("URL:") });
        // open() shows the dialog as window modal without blocking, so the test can send keys to
        // it directly.
        dialog.open();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QTest::keyClicks(dialog.entries[0], QStringLiteral("Go"));
        // Keys are sent to an entry, the dialog itself and both buttons, since each could take
        // Return or Escape by a different route.
        for (QWidget *target : { static_cast<QWidget *>(dialog.entries[0]),
                 static_cast<QWidget *>(&dialog), static_cast<QWidget *>(dialog.ok_button()),
                 static_cast<QWidget *>(dialog.cancel_button()) }) {
            target->setFocus();
            // QDialog's own key handling rejects on Escape. Here every key must leave the dialog
            // visible, with result empty.
            for (Qt::Key key : { Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape }) {
                QTest::keyClick(target, key);
                QVERIFY2(dialog.isVisible(), qPrintable(target->metaObject()->className()));
                QVERIFY(!dialog.result);
                // The qualified call is needed because the class's own member named result hides
                // QDialog::result(). Rejected is also its starting value, so this checks that no
                // key accepted or rejected the dialog.
                QCOMPARE(dialog.QDialog::result(), int(QDialog::Rejected));
            }
        }
        // The keys neither cleared nor changed the typed text.
        QCOMPARE(dialog.entries[0]->text(), QStringLiteral("Go"));
        // Clicking OK is the only way out, and it fills result from both fields: "Go" and the
        // untouched second field.
        QTest::mouseClick(dialog.ok_button(), Qt::LeftButton);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(*dialog.result, (QStringList { QStringLiteral("Go"), QString() }));
    }

    void center_window_places_over_the_parent()
    {
        MultiInputDialog dialog(parent.get(), QStringLiteral("Nav"), nav_prompts);
        // The parent is 800 by 600, so its centre is at origin plus (400, 300). The dialog is
        // placed so its own centre lands there; for example, a 300-pixel-wide dialog gets x =
        // origin.x + 400 - 150.
        dialog.center_window(parent.get());
        const QPoint origin = parent->mapToGlobal(QPoint(0, 0));
        QCOMPARE(dialog.pos(),
            QPoint(origin.x() + 400 - dialog.width() / 2, origin.y() + 300 - dialog.height() / 2));
        // After centring, the dialog's size equals its size hint.
        QCOMPARE(dialog.size(), dialog.sizeHint());
    }

    void center_window_clamps_negative_coordinates()
    {
        // The parent is much smaller than the dialog, so a centred position would be negative on
        // both axes.
        QWidget small;
        small.setGeometry(0, 0, 40, 30);
        small.show();
        QVERIFY(QTest::qWaitForWindowExposed(&small));
        MultiInputDialog dialog(&small, QStringLiteral("Nav"), nav_prompts);
        QVERIFY(dialog.width() > 40 && dialog.height() > 30);
        // The constructor has already placed the dialog, and both negative coordinates were
        // clamped to 0.
        QCOMPARE(dialog.pos(), QPoint(0, 0));

        // Clamping is per axis: a tall parent keeps the vertical centring.
        small.setGeometry(0, 0, 40, 580);
        // With a 580-pixel-tall parent, y is centred at 290 and stays positive, while x is still
        // clamped to 0.
        dialog.center_window(&small);
        QCOMPARE(dialog.pos().x(), 0);
        QCOMPARE(dialog.pos().y(), small.mapToGlobal(QPoint(0, 0)).y() + 290 - dialog.height() / 2);
    }

    void prompter_asks_fields_with_the_dialog()
    {
        // ask_fields is expected to open a MultiInputDialog with one entry per prompt.
        QtPrompter prompter(parent.get());
        when_modal([](QWidget *w) {
            auto *dialog = qobject_cast<MultiInputDialog *>(w);
            QVERIFY(dialog);
            QCOMPARE(dialog->windowTitle(), QStringLiteral("Nav"));
            QCOMPARE(dialog->entries.size(), 5);
            QTest::keyClicks(dialog->entries[2], QStringLiteral("/about"));
            QTest::mouseClick(dialog->ok_button(), Qt::LeftButton);
        });
        // Only the third field was typed in, so the answer keeps all five positions, with empty
        // strings everywhere else.
        const auto answers = prompter.ask_fields(QStringLiteral("Nav"), nav_prompts);
        QVERIFY(answers);
        QCOMPARE(*answers,
            (QStringList { QString(), QString(), QStringLiteral("/about"), QString(), QString() }));
    }

    // Once a dialog closes, the keyboard focus is back in the widget that
    // held it, so the user types on there; also when one dialog follows
    // another at once, before the window is active again.
    void focus_returns_after_each_dialog_data()
    {
        // Each row lists the dialog kinds opened in turn; the "integer" then "warn" row opens the
        // second dialog right after the first closes.
        QTest::addColumn<QStringList>("dialogs");
        QTest::newRow("nominal: yes/no question") << QStringList { QStringLiteral("yes_no") };
        QTest::newRow("nominal: text prompt") << QStringList { QStringLiteral("text") };
        QTest::newRow("nominal: integer prompt") << QStringList { QStringLiteral("integer") };
        QTest::newRow("nominal: several fields") << QStringList { QStringLiteral("fields") };
        QTest::newRow("nominal: open file") << QStringList { QStringLiteral("open") };
        QTest::newRow("nominal: save file") << QStringList { QStringLiteral("save") };
        QTest::newRow("nominal: warning") << QStringList { QStringLiteral("warn") };
        QTest::newRow("nominal: a warning right after a prompt")
            << QStringList { QStringLiteral("integer"), QStringLiteral("warn") };
        QTest::newRow("nominal: question before closing")
            << QStringList { QStringLiteral("close") };
        QTest::newRow("nominal: offer of a copy") << QStringList { QStringLiteral("restore") };
    }

    void focus_returns_after_each_dialog()
    {
        QFETCH(QStringList, dialogs);
        // A second line edit is needed because focus falling back to the parent's first focusable
        // child would land on first, not on typing.
        auto *first = new QLineEdit(parent.get());
        auto *typing = new QLineEdit(parent.get());
        first->move(10, 10);
        typing->move(10, 50);
        first->show();
        typing->show();
        parent->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(parent.get()));
        typing->setFocus();
        // setFocus on an active window takes effect through events, so QTRY waits for it.
        QTRY_COMPARE(QApplication::focusWidget(), typing);

        QtPrompter prompter(parent.get());
        for (const QString &kind : dialogs) {
            // Every dialog is closed through its window close, the same as giving no answer.
            when_modal([](QWidget *dialog) { dialog->close(); });
            // Any kind not matched below falls through to warn.
            if (kind == QStringLiteral("yes_no"))
                prompter.ask_yes_no(QStringLiteral("Reset"), QStringLiteral("Restore template?"));
            else if (kind == QStringLiteral("text"))
                prompter.ask_text(QStringLiteral("H1"), QStringLiteral("Title:"));
            else if (kind == QStringLiteral("integer"))
                prompter.ask_integer(QStringLiteral("Pricing"), QStringLiteral("Columns?"),
                    std::nullopt, std::nullopt);
            else if (kind == QStringLiteral("fields"))
                prompter.ask_fields(QStringLiteral("Nav"), nav_prompts);
            else if (kind == QStringLiteral("open"))
                prompter.open_file_name(QStringLiteral("HTML files (*.html)"));
            else if (kind == QStringLiteral("save"))
                prompter.save_file_name(QStringLiteral(".html"), QString());
            else if (kind == QStringLiteral("close"))
                prompter.ask_save_before_closing(
                    QStringLiteral("Pagewright"), QStringLiteral("Save?"));
            else if (kind == QStringLiteral("restore"))
                prompter.ask_restore(QStringLiteral("Pagewright"), QStringLiteral("Restore?"),
                    { QStringLiteral("a copy") });
            else
                prompter.warn(QStringLiteral("Pricing"), QStringLiteral("Too large."));
        }
        // Focus and activation return through asynchronous events after each dialog, so both
        // checks retry.
        QTRY_COMPARE(QApplication::focusWidget(), typing);
        QTRY_COMPARE(QApplication::activeWindow(), parent.get());
    }

    // A warning while typing waits for nothing and takes no key.
    void warning_in_passing_leaves_the_focus()
    {
        auto *typing = new QLineEdit(parent.get());
        typing->show();
        parent->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(parent.get()));
        typing->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), typing);

        QtPrompter prompter(parent.get());
        // No when_modal is queued, because warn_in_passing is expected to return without blocking.
        prompter.warn_in_passing(QStringLiteral("Pagewright"), QStringLiteral("No copies."));
        QVERIFY(!QApplication::activeModalWidget());
        // The message box is found as a child of the parent, with no modal widget active.
        QMessageBox *shown = parent->findChild<QMessageBox *>();
        QVERIFY(shown);
        QTRY_VERIFY(shown->isVisible());
        QCOMPARE(shown->text(), QStringLiteral("No copies."));
        // The short wait lets pending activation events run, so a late focus steal would show up
        // in the checks below.
        QTest::qWait(50);
        QCOMPARE(QApplication::focusWidget(), typing);
        QCOMPARE(QApplication::activeWindow(), parent.get());
    }

    void prompter_close_question_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<CloseAnswer>("expected");
        QTest::newRow("nominal: Save") << QStringLiteral("Save") << CloseAnswer::save;
        QTest::newRow("nominal: Discard") << QStringLiteral("Discard") << CloseAnswer::discard;
        QTest::newRow("nominal: Cancel") << QStringLiteral("Cancel") << CloseAnswer::cancel;
        // Enter gives save because Save is the box's default button; Escape and closing the box
        // both give cancel.
        QTest::newRow("nominal: Enter saves") << QStringLiteral("Enter") << CloseAnswer::save;
        QTest::newRow("nominal: Escape cancels") << QStringLiteral("Escape") << CloseAnswer::cancel;
        QTest::newRow("robustness: question closed")
            << QStringLiteral("close") << CloseAnswer::cancel;
    }

    void prompter_close_question()
    {
        QFETCH(QString, action);
        QFETCH(CloseAnswer, expected);
        QtPrompter prompter(parent.get());
        when_modal([&](QWidget *w) {
            auto *box = qobject_cast<QMessageBox *>(w);
            QVERIFY(box);
            QCOMPARE(box->windowTitle(), QStringLiteral("Pagewright"));
            QCOMPARE(box->text(), QStringLiteral("Save first?"));
            // The box offers exactly these three buttons, with no others.
            QCOMPARE(box->standardButtons(),
                QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
            QCOMPARE(box->defaultButton(), box->button(QMessageBox::Save));
            if (action == QLatin1String("Enter"))
                QTest::keyClick(box, Qt::Key_Return);
            else if (action == QLatin1String("Escape"))
                QTest::keyClick(box, Qt::Key_Escape);
            else if (action == QLatin1String("close"))
                box->close();
            else
                QTest::mouseClick(
                    box->findChild<QDialogButtonBox *>()->button(action == QLatin1String("Save")
                            ? QDialogButtonBox::Save
                            : action == QLatin1String("Discard") ? QDialogButtonBox::Discard
                                                                 : QDialogButtonBox::Cancel),
                    Qt::LeftButton);
            // Every answer must close the box itself, before when_modal's fallback close.
            QVERIFY2(!box->isVisible(), "the answer left the question open");
        });
        QCOMPARE(prompter.ask_save_before_closing(
                     QStringLiteral("Pagewright"), QStringLiteral("Save first?")),
            expected);
    }

    void prompter_restore_question_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("row");
        QTest::addColumn<RestoreAnswer>("expected");
        QTest::newRow("nominal: Restore the first")
            << QStringLiteral("Restore") << 0 << RestoreAnswer::restore;
        QTest::newRow("nominal: Restore the third")
            << QStringLiteral("Restore") << 2 << RestoreAnswer::restore;
        QTest::newRow("nominal: Discard the second")
            << QStringLiteral("Discard") << 1 << RestoreAnswer::discard;
        // With Discard All, the chosen row plays no part in the answer.
        QTest::newRow("nominal: Discard All")
            << QStringLiteral("Discard All") << 0 << RestoreAnswer::discard_all;
        // Enter gives restore for whatever row is current, here row 1.
        QTest::newRow("nominal: Enter restores")
            << QStringLiteral("Enter") << 1 << RestoreAnswer::restore;
        QTest::newRow("nominal: Escape keeps")
            << QStringLiteral("Escape") << 0 << RestoreAnswer::keep;
        QTest::newRow("nominal: question closed keeps")
            << QStringLiteral("close") << 0 << RestoreAnswer::keep;
    }

    // One question lists every copy; the answer names the chosen row.
    void prompter_restore_question()
    {
        QFETCH(QString, action);
        QFETCH(int, row);
        QFETCH(RestoreAnswer, expected);
        const QStringList copies
            = { QStringLiteral("newest"), QStringLiteral("middle"), QStringLiteral("oldest") };
        QtPrompter prompter(parent.get());
        when_modal([&](QWidget *w) {
            auto *dialog = qobject_cast<QDialog *>(w);
            QVERIFY(dialog);
            QCOMPARE(dialog->windowTitle(), QStringLiteral("Pagewright"));
            QVERIFY(dialog->findChild<QLabel *>());
            QCOMPARE(dialog->findChild<QLabel *>()->text(), QStringLiteral("Copies were left."));
            auto *list = dialog->findChild<QListWidget *>();
            QVERIFY(list);
            QCOMPARE(list->count(), 3);
            QCOMPARE(list->item(2)->text(), QStringLiteral("oldest"));
            // The first copy is selected when the question opens.
            QCOMPARE(list->currentRow(), 0);
            list->setCurrentRow(row);
            QStringList labels;
            QAbstractButton *clicked = nullptr;
            // Buttons are found by their text, so their order in the box does not matter, and the
            // labels are sorted before comparing.
            for (QAbstractButton *button : dialog->findChild<QDialogButtonBox *>()->buttons()) {
                labels.append(button->text());
                if (button->text() == action)
                    clicked = button;
            }
            labels.sort();
            QCOMPARE(labels,
                QStringList({ QStringLiteral("Discard"), QStringLiteral("Discard All"),
                    QStringLiteral("Restore") }));
            // Keys go to the list widget, which has the focus a user's keys would reach.
            if (action == QLatin1String("Enter"))
                QTest::keyClick(list, Qt::Key_Return);
            else if (action == QLatin1String("Escape"))
                QTest::keyClick(list, Qt::Key_Escape);
            else if (action == QLatin1String("close"))
                dialog->close();
            else
                QTest::mouseClick(clicked, Qt::LeftButton);
            QVERIFY2(!dialog->isVisible(), "the answer left the question open");
        });
        const RestoreChoice choice = prompter.ask_restore(
            QStringLiteral("Pagewright"), QStringLiteral("Copies were left."), copies);
        QCOMPARE(choice.answer, expected);
        // chosen is checked only for the answers that apply to one copy.
        if (expected == RestoreAnswer::restore || expected == RestoreAnswer::discard)
            QCOMPARE(choice.chosen, row);
    }

    void prompter_text_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<QString>("expected");
        // "(nothing)" marks a cancelled prompt, because an empty string is a valid answer.
        QTest::newRow("nominal: text")
            << QStringLiteral("Hello") << true << QStringLiteral("Hello");
        QTest::newRow("nominal: spaces only")
            << QStringLiteral("   ") << true << QStringLiteral("   ");
        QTest::newRow("nominal: empty") << QString() << true << QString();
        QTest::newRow("robustness: cancelled")
            << QStringLiteral("Hello") << false << QStringLiteral("(nothing)");
    }

    void prompter_text()
    {
        QFETCH(QString, typed);
        QFETCH(bool, confirm);
        QFETCH(QString, expected);
        QtPrompter prompter(parent.get());
        when_modal([&](QWidget *w) {
            auto *dialog = qobject_cast<QInputDialog *>(w);
            QVERIFY(dialog);
            QCOMPARE(dialog->windowTitle(), QStringLiteral("H2"));
            QCOMPARE(dialog->labelText(), QStringLiteral("Subtitle:"));
            QVERIFY(dialog->textValue().isEmpty());
            QTest::keyClicks(dialog->findChild<QLineEdit *>(), typed);
            // accept and reject are called directly, not through the buttons.
            confirm ? dialog->accept() : dialog->reject();
        });
        const auto answer = prompter.ask_text(QStringLiteral("H2"), QStringLiteral("Subtitle:"));
        // value_or turns a cancelled prompt into the "(nothing)" marker.
        QCOMPARE(answer.value_or(QStringLiteral("(nothing)")), expected);
    }

    void prompter_integer_data()
    {
        QTest::addColumn<bool>("bounded");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<QString>("expected");
        // Bounded rows ask for 2 to 4. Rows that type text outside that range and still expect 2
        // end up with the lower bound, 2, as the answer.
        QTest::newRow("nominal: within bounds")
            << true << QStringLiteral("3") << true << QStringLiteral("3");
        QTest::newRow("nominal: upper bound")
            << true << QStringLiteral("4") << true << QStringLiteral("4");
        QTest::newRow("robustness: above bounds")
            << true << QStringLiteral("9") << true << QStringLiteral("2");
        // OK stays disabled while the text is below the range, so the prompt
        // can only be left by cancelling.
        QTest::newRow("robustness: below bounds")
            << true << QStringLiteral("1") << true << QStringLiteral("(nothing)");
        QTest::newRow("robustness: negative")
            << true << QStringLiteral("-5") << true << QStringLiteral("2");
        QTest::newRow("robustness: letters")
            << true << QStringLiteral("abc") << true << QStringLiteral("2");
        QTest::newRow("robustness: cancelled")
            << true << QStringLiteral("3") << false << QStringLiteral("(nothing)");
        // An unbounded prompt with nothing typed gives 0, and it takes negative values and 10000
        // as typed.
        QTest::newRow("nominal: unbounded starts at 0")
            << false << QString() << true << QStringLiteral("0");
        QTest::newRow("nominal: unbounded negative")
            << false << QStringLiteral("-7") << true << QStringLiteral("-7");
        QTest::newRow("nominal: unbounded large")
            << false << QStringLiteral("10000") << true << QStringLiteral("10000");
    }

    void prompter_integer()
    {
        QFETCH(bool, bounded);
        QFETCH(QString, typed);
        QFETCH(bool, confirm);
        QFETCH(QString, expected);
        QtPrompter prompter(parent.get());
        when_modal([&](QWidget *w) {
            auto *dialog = qobject_cast<QInputDialog *>(w);
            QVERIFY(dialog);
            QCOMPARE(dialog->windowTitle(), QStringLiteral("Columns"));
            auto *spin = dialog->findChild<QSpinBox *>();
            QVERIFY(spin);
            // For an empty string there is no typing and no selectAll, so the spin box keeps its
            // starting value.
            if (!typed.isEmpty()) {
                // Selecting all first makes the typed text replace the spin box's starting value
                // rather than add to it.
                spin->selectAll();
                QTest::keyClicks(spin, typed);
            }
            if (!confirm) {
                dialog->reject();
                return;
            }
            // OK is clicked rather than accept called, so a disabled OK does nothing. In the
            // "below bounds" row the click is lost, when_modal closes the dialog, and the answer
            // is empty.
            QTest::mouseClick(dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok),
                Qt::LeftButton);
        });
        const auto answer = bounded ? prompter.ask_integer(QStringLiteral("Columns"),
                                QStringLiteral("How many columns (2-4)?"), 2, 4)
                                    : prompter.ask_integer(QStringLiteral("Columns"),
                                        QStringLiteral("Columns?"), std::nullopt, std::nullopt);
        // The answer is turned into text so that a number and "(nothing)" fit in one column.
        QCOMPARE(answer ? QString::number(*answer) : QStringLiteral("(nothing)"), expected);
    }

    // A suggested path opens the save dialog in its folder with its name
    // filled in, so that Return saves over it.
    void prompter_save_starts_at_suggested_path()
    {
        // The temporary folder and everything in it are removed when folder goes out of scope.
        QTemporaryDir folder;
        QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("site")));
        // The file name holds a space, so the name field must keep it as one name.
        const QString page = folder.filePath(QStringLiteral("site/my page.html"));
        QtPrompter prompter(parent.get());
        when_modal([&](QWidget *w) {
            auto *dialog = qobject_cast<QFileDialog *>(w);
            QVERIFY(dialog);
            // The dialog opens in the folder that holds the suggested page.
            QCOMPARE(dialog->directory().absolutePath(), folder.filePath(QStringLiteral("site")));
            // The name field is found by its object name, which requires QFileDialog's own
            // widget-based form.
            auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            QVERIFY(name);
            QCOMPARE(name->text(), QStringLiteral("my page.html"));
            // Return in the name field accepts the suggested name as it stands.
            QTest::keyClick(name, Qt::Key_Return);
        });
        // The returned path is the suggested page itself, unchanged.
        QCOMPARE(prompter.save_file_name(QStringLiteral("html"), page), page);
    }
};

// QTEST_MAIN creates the QApplication and runs every slot. The moc include is needed because the
// Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(TestInputDialogs)
#include "tst_input_dialogs.moc"
