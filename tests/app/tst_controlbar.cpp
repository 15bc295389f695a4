/*
 * Tests the bar of three buttons along the bottom of the window: labels, font and colours, margins
 * and the sharing of spare width as the window grows, focus after clicks, and what each click
 * does. Buttons are found as children of the widget named "controls" and ordered by x, so the
 * first is preview, the second the reference and the third save. Clicks are observed through the
 * fixture's recorded prompts rather than real dialogs or browsers.
 */
#include "colour_maps.h"
#include "fixture.h"

#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QTest>

using namespace pagewright;
using pagewright::testing::App;
using pagewright::testing::colour_at;

namespace {

// An empty list when the bar is missing, so the size checks fail rather than the test crashing.
QList<QPushButton *> control_buttons(const App &app)
{
    auto *controls = app.root->findChild<QWidget *>(QStringLiteral("controls"));
    if (!controls)
        return {};
    QList<QPushButton *> buttons = controls->findChildren<QPushButton *>();
    // findChildren does not promise an order by position, hence the sort left to right.
    std::sort(buttons.begin(), buttons.end(),
        [](QPushButton *a, QPushButton *b) { return a->x() < b->x(); });
    return buttons;
}

} // namespace

class TestControlBar : public QObject
{
    Q_OBJECT

private slots:
    void three_buttons_with_texts_colours_and_font()
    {
        App app;
        app.root->show();
        QVERIFY(QTest::qWaitForWindowExposed(app.root.get()));
        auto *controls = app.root->findChild<QWidget *>(QStringLiteral("controls"));
        const QList<QPushButton *> buttons = control_buttons(app);
        QCOMPARE(buttons.size(), 3);
        const QStringList texts = { QStringLiteral("🌐 PREVIEW"), QStringLiteral("📚 HTML RESOURCE"),
            QStringLiteral("💾 SAVE HTML") };
        const QList<QColor> colours
            = { QColor(0x00, 0x7a, 0xcc), QColor(0x6a, 0x1b, 0x9a), QColor(0x28, 0xa7, 0x45) };
        for (int i = 0; i < 3; ++i) {
            QPushButton *b = buttons[i];
            QCOMPARE(b->text(), texts[i]);
            QCOMPARE(b->font().family(), QStringLiteral("Arial"));
            QCOMPARE(b->font().pointSize(), 11);
            QVERIFY(b->font().bold());
            QCOMPARE(b->palette().color(QPalette::ButtonText), QColor(Qt::white));
            // Inside the border, left of the label.
            QCOMPARE(colour_at(b, { 5, b->height() / 2 }), colours[i]);
        }
        // Five pixels left of the first button lies in the bar's own 10-pixel margin, showing its
        // background.
        QCOMPARE(colour_at(controls, { buttons[0]->x() - 5, 5 }), QColor(0x33, 0x33, 0x33));
    }

    void margins_and_spare_width_shared_equally()
    {
        App app;
        app.root->resize(1200, 800);
        app.root->show();
        QVERIFY(QTest::qWaitForWindowExposed(app.root.get()));
        auto *controls = app.root->findChild<QWidget *>(QStringLiteral("controls"));
        const QList<QPushButton *> buttons = control_buttons(app);
        QCOMPARE(buttons.size(), 3);

        // Margins of 10 at left, top and right, 20 between buttons, the bar spanning the full
        // width at the bottom, and its height the button height plus 10 above and 10 below.
        const auto check_layout = [&] {
            QCOMPARE(controls->width(), app.root->width());
            QCOMPARE(controls->geometry().bottom(), app.root->height() - 1);
            QCOMPARE(buttons[0]->x(), 10);
            QCOMPARE(buttons[1]->x() - buttons[0]->geometry().right() - 1, 20);
            QCOMPARE(buttons[2]->x() - buttons[1]->geometry().right() - 1, 20);
            QCOMPARE(controls->width() - buttons[2]->geometry().right() - 1, 10);
            for (QPushButton *b : buttons) {
                QCOMPARE(b->y(), 10);
                QCOMPARE(b->height(), b->sizeHint().height());
            }
            QCOMPARE(controls->height(), buttons[0]->height() + 20);
            // Each button is its natural width plus the same share of the rest.
            const int extra = buttons[0]->width() - buttons[0]->sizeHint().width();
            QVERIFY(extra > 0);
            for (QPushButton *b : buttons)
                QVERIFY(qAbs(b->width() - b->sizeHint().width() - extra) <= 1);
        };
        check_layout();
        // Natural widths differ, so equal shares must not be mistaken for equal widths.
        QVERIFY(buttons[0]->width() != buttons[1]->width());

        const QList<int> widths = { buttons[0]->width(), buttons[1]->width(), buttons[2]->width() };
        const int height = controls->height();
        app.root->resize(1500, 1100);
        // Waits until the bar has taken the new width before checking the layout again.
        QTRY_COMPARE(controls->width(), 1500);
        check_layout();
        for (int i = 0; i < 3; ++i)
            QVERIFY(qAbs(buttons[i]->width() - widths[i] - 100) <= 1);
        QCOMPARE(controls->height(), height);
    }

    // Preview, reference and save leave the keyboard focus in the editor.
    void clicks_leave_the_focus_in_the_editor()
    {
        App app;
        app.root->show();
        app.root->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(app.root.get()));
        for (QPushButton *button : control_buttons(app)) {
            QTest::mouseClick(button, Qt::LeftButton);
            QVERIFY2(app.pane().hasFocus(), qPrintable(button->text()));
            // Tab focus only: a click leaves the focus where it was, yet Tab still reaches the
            // button.
            QCOMPARE(button->focusPolicy(), Qt::TabFocus);
        }
        // Three clicks give two browser addresses, preview and reference, and one question, from
        // save.
        QCOMPARE(app.prompts.browser_addresses.size(), 2);
        QCOMPARE(app.prompts.asked.size(), 1);
    }

    void buttons_call_preview_open_resource_and_save()
    {
        App app;
        const QList<QPushButton *> buttons = control_buttons(app);
        QCOMPARE(buttons.size(), 3);
        const QString saved = app.path(QStringLiteral("saved.html"));
        // The save prompt is answered ahead of time with this name.
        app.prompts.save_names = { saved };

        QTest::mouseClick(buttons[0], Qt::LeftButton);
        QCOMPARE(app.prompts.browser_addresses.size(), 1);
        QVERIFY(app.prompts.browser_addresses[0].endsWith(QStringLiteral("/preview.html")));
        // Preview writes preview.html into the fixture's folder and hands its address to the
        // browser.
        QVERIFY(QFile::exists(app.path(QStringLiteral("preview.html"))));

        QTest::mouseClick(buttons[1], Qt::LeftButton);
        QCOMPARE(app.prompts.browser_addresses.size(), 2);
        QCOMPARE(app.prompts.browser_addresses[1],
            QStringLiteral("https://developer.mozilla.org/en-US/docs/Web/HTML"));

        QTest::mouseClick(buttons[2], Qt::LeftButton);
        QCOMPARE(app.prompts.asked.size(), 1);
        QCOMPARE(app.prompts.asked[0].kind, QStringLiteral("save"));
        QFile file(saved);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The saved file holds exactly the pane's text.
        QCOMPARE(QString::fromUtf8(file.readAll()), app.text());
    }
};

QTEST_MAIN(TestControlBar)
#include "tst_controlbar.moc"
