// Find and replace in the window: the keys that open and drive the bar, and
// Replace All as the rest of the program sees it (colours, undo, unsaved text).

#include "find/find_bar.h"
#include "fixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QTest>

using namespace pagewright;
using namespace pagewright::testing;
using namespace Qt::StringLiterals;

class FindCommandsTest : public QObject
{
    Q_OBJECT

private slots:
    void keys_open_and_drive_the_bar();
    void replace_all_is_an_edit_like_any_other();
};

void FindCommandsTest::keys_open_and_drive_the_bar()
{
    App app;
    app.root->show();
    app.root->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(app.root.get()));
    FindBar *bar = app.builder->find_bar;
    const QRect pane_before = app.pane().geometry();
    QVERIFY(bar->isHidden());

    // "color" stands at many places of the template; the first after the
    // cursor is found.
    app.set_cursor(0);
    QTest::keyClick(&app.pane(), Qt::Key_F, Qt::ControlModifier);
    QVERIFY(bar->isVisible());
    QVERIFY(!bar->is_replacing());
    QVERIFY(app.pane().geometry().height() < pane_before.height());
    QCOMPARE(QApplication::focusWidget(), bar->find_field());
    QTest::keyClicks(QApplication::focusWidget(), u"color"_s);
    const qsizetype first = app.text().indexOf(u"color"_s, 0, Qt::CaseInsensitive);
    QCOMPARE(app.pane().selection_start(), first);
    const qsizetype second = app.text().indexOf(u"color"_s, first + 1, Qt::CaseInsensitive);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F3);
    QCOMPARE(app.pane().selection_start(), second);
    // F3 and Shift+F3 work from the pane too.
    app.pane().setFocus();
    QTest::keyClick(&app.pane(), Qt::Key_F3, Qt::ShiftModifier);
    QCOMPARE(app.pane().selection_start(), first);
    QTest::keyClick(&app.pane(), Qt::Key_F3);
    QCOMPARE(app.pane().selection_start(), second);

    // Ctrl+F from the pane again: back in the field, its text selected.
    QTest::keyClick(&app.pane(), Qt::Key_F, Qt::ControlModifier);
    QCOMPARE(QApplication::focusWidget(), bar->find_field());
    QCOMPARE(bar->find_field()->selectedText(), u"color"_s);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_H, Qt::ControlModifier);
    QVERIFY(bar->is_replacing());

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QVERIFY(bar->isHidden());
    QCOMPARE(QApplication::focusWidget(), &app.pane());
    QCOMPARE(app.pane().selection_start(), second);
    QTRY_COMPARE(app.pane().geometry(), pane_before);

    // Escape from the pane closes the bar as well.
    QTest::keyClick(&app.pane(), Qt::Key_F, Qt::ControlModifier);
    app.pane().setFocus();
    QVERIFY(bar->isVisible());
    QTest::keyClick(&app.pane(), Qt::Key_Escape);
    QVERIFY(bar->isHidden());
    QCOMPARE(QApplication::focusWidget(), &app.pane());
    QCOMPARE(app.pane().selection_start(), second);
}

void FindCommandsTest::replace_all_is_an_edit_like_any_other()
{
    App app;
    QVERIFY(!app.builder->has_unsaved_text());
    FindBar *bar = app.builder->find_bar;
    bar->open_replace();
    // Opens a comment that runs to the end, so the colours change all over.
    bar->find_field()->setText(u"<meta"_s);
    bar->replace_field()->setText(u"<!-- meta"_s);
    QVERIFY(app.show());
    bar->replace_every_match();
    QCOMPARE(bar->status(), u"Replaced 2"_s);
    QCOMPARE(coloured_map(app.pane(), app.builder->highlighter()), expected_map(app.text()));
    QCOMPARE(app.wrong_shown_colours(), QString());
    QVERIFY(app.builder->has_unsaved_text());
    app.builder->undo_action();
    QCOMPARE(app.text(), app.builder->template_ + u"\n"_s);
    QCOMPARE(coloured_map(app.pane(), app.builder->highlighter()), expected_map(app.text()));
    QVERIFY(!app.builder->has_unsaved_text());
}

QTEST_MAIN(FindCommandsTest)
#include "tst_find_commands.moc"
