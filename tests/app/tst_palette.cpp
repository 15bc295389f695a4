/*
 * Checks the editor's palette sidebar against a table of what the user should see, top to bottom:
 * each entry's kind, text, colour, font and size, the spacing between entries, the fixed width of
 * the column, scrolling, keyboard focus after clicks, and that each button runs the operation
 * listed beside it. palette_entries flattens the layout of the widget named "scroll_content" into
 * headers and buttons in layout order, and palette_buttons keeps only the buttons. Tests pair
 * those widgets with palette_table rows by index, so the table's order must match the layout's. To
 * check the wiring, one fresh application per button is prepared with prepare and clicked, and
 * another is prepared the same way and has the member called directly; their trace strings must be
 * equal.
 */
#include "colour_maps.h"
#include "content/snippets.h"
#include "fixture.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTest>

#include <functional>

using namespace pagewright;
using pagewright::testing::App;
using pagewright::testing::colour_at;

namespace {

// One expected palette row; a null action marks a header, which each_button_calls_its_operation
// skips, while the other tests tell headers by their empty colour.
struct Entry
{
    QString text; // empty for nothing expected (a header has no operation)
    QString colour; // empty for a header
    // Pointer to a ProfessionalHTMLBuilder member taking no arguments, invoked through ->* on a
    // builder so it can be compared with the click.
    ProfessionalHTMLBuilder::Action action;
};

// Shared by the typography buttons; compared with the pixel at (1, 1) of each button.
const QString default_colour = QStringLiteral("#3e3e42");

// The palette as the user sees it, top to bottom.
const QList<Entry> &palette_table()
{
    using B = ProfessionalHTMLBuilder;
    // Built once as a function-local static, so the returned reference stays valid across calls;
    // 27 rows, 5 headers and 22 buttons, matching the counts checked further down.
    static const QList<Entry> table = {
        { QStringLiteral("FILES & SYSTEM"), {}, nullptr },
        { QStringLiteral("📂 OPEN HTML FILE"), QStringLiteral("#34495e"), &B::open_file },
        { QStringLiteral("RESET EDITOR"), QStringLiteral("#c0392b"), &B::reset_code },
        { QStringLiteral("TYPOGRAPHY"), {}, nullptr },
        { QStringLiteral("H1 Main Title"), default_colour, &B::add_h1 },
        { QStringLiteral("H2 Subtitle"), default_colour, &B::add_h2 },
        { QStringLiteral("H3 Minor Title"), default_colour, &B::add_h3 },
        { QStringLiteral("Paragraph Text"), default_colour, &B::add_p },
        { QStringLiteral("Bullet List"), default_colour, &B::add_list },
        { QStringLiteral("LAYOUT & MEDIA"), {}, nullptr },
        { QStringLiteral("Navigation Menu"), QStringLiteral("#e74c3c"), &B::add_nav },
        { QStringLiteral("Hero Section"), QStringLiteral("#e67e22"), &B::add_hero },
        { QStringLiteral("Insert Image"), QStringLiteral("#3498db"), &B::add_img_local },
        { QStringLiteral("Pricing Grid"), QStringLiteral("#9b59b6"), &B::add_dynamic_pricing },
        { QStringLiteral("Insert Table"), QStringLiteral("#e74c3c"), &B::add_table },
        { QStringLiteral("Plain Columns"), QStringLiteral("#9b59b6"), &B::add_plain_columns },
        { QStringLiteral("Columns w/ Divider"), QStringLiteral("#9b59b6"),
            &B::add_columns_with_divider },
        { QStringLiteral("Multi-Column Grid"), QStringLiteral("#9b59b6"), &B::add_columns },
        { QStringLiteral("Footer Section"), QStringLiteral("#34495e"), &B::add_footer },
        { QStringLiteral("INTERACTIVE"), {}, nullptr },
        { QStringLiteral("Pro Contact Form"), QStringLiteral("#16a085"), &B::add_form },
        { QStringLiteral("Radio Buttons"), QStringLiteral("#16a085"), &B::add_radio },
        { QStringLiteral("Checkboxes"), QStringLiteral("#16a085"), &B::add_check },
        { QStringLiteral("Add Link Button"), QStringLiteral("#3498db"), &B::add_custom_button },
        { QStringLiteral("HISTORY"), {}, nullptr },
        { QStringLiteral("↩ UNDO"), QStringLiteral("#f39c12"), &B::undo_action },
        { QStringLiteral("↪ REDO"), QStringLiteral("#f39c12"), &B::redo_action },
    };
    return table;
}

// The headers and buttons of the palette in layout order.
QList<QWidget *> palette_entries(const App &app)
{
    // A missing content widget yields an empty list, so the tests fail on sizes rather than
    // dereferencing null.
    auto *content = app.root->findChild<QWidget *>(QStringLiteral("scroll_content"));
    QList<QWidget *> entries;
    if (!content)
        return entries;
    // Held in std::function so the lambda can call itself; nested layouts are walked depth-first,
    // and items that are neither widget nor layout, such as spacers, are skipped.
    std::function<void(QLayout *)> walk = [&](QLayout *layout) {
        for (int i = 0; i < layout->count(); ++i) {
            QLayoutItem *item = layout->itemAt(i);
            if (item->widget())
                entries.append(item->widget());
            else if (item->layout())
                walk(item->layout());
        }
    };
    walk(content->layout());
    return entries;
}

QList<QPushButton *> palette_buttons(const App &app)
{
    QList<QPushButton *> buttons;
    // qobject_cast gives null for the QLabel headers, so only buttons remain, still in layout
    // order.
    for (QWidget *w : palette_entries(app))
        if (auto *b = qobject_cast<QPushButton *>(w))
            buttons.append(b);
    return buttons;
}

// A start from which every palette operation leaves a trace: something to
// undo, something to redo, a page to open and an answer to every prompt.
// `page` is a file to open, the same for every application compared.
void prepare(App &app, const QString &page)
{
    // Typing then undoing leaves the text as it was but gives REDO a step to redo.
    app.pane().insert_at_cursor(QStringLiteral("<p>typed</p>"));
    app.pane().undo();
    app.prompts.open_names = { page };
    app.prompts.yes_no = { true };
    app.prompts.texts
        = { QStringLiteral("alpha"), QStringLiteral("beta"), QStringLiteral("gamma") };
    // Answers are queued the same way in both applications compared, so an operation that asks for
    // numbers, text or fields gets identical replies in each.
    app.prompts.integers = { 2, 3, 2 };
    app.prompts.fields = { QStringList(10, QStringLiteral("field")) };
}

// What an operation did: the text, the prompts it asked and the addresses it
// handed to the browser.
QString trace(const App &app)
{
    // The text comes first, then one line per prompt with kind, title, prompt and field prompts
    // joined by '|', then browser addresses and warnings; two traces match only when all of these
    // do.
    QStringList lines = { app.text() };
    for (const auto &asked : app.prompts.asked)
        lines << asked.kind + u'|' + asked.title + u'|' + asked.prompt + u'|'
                + asked.prompts.join(u'|');
    lines << app.prompts.browser_addresses << app.prompts.warnings;
    return lines.join(u'\n');
}

} // namespace

class TestPalette : public QObject
{
    Q_OBJECT

private slots:
    void entries_in_order_with_texts_and_colours()
    {
        App app;
        const QList<QWidget *> entries = palette_entries(app);
        // Checked before the pairing below, so a missing or extra widget shows here rather than as
        // a wrong text.
        QCOMPARE(entries.size(), palette_table().size());
        for (int i = 0; i < entries.size(); ++i) {
            const Entry &expected = palette_table().at(i);
            QWidget *entry = entries[i];
            // Polishing applies the style first, so the font and palette read back as they are
            // drawn.
            entry->ensurePolished();
            if (expected.colour.isEmpty()) {
                auto *header = qobject_cast<QLabel *>(entry);
                QVERIFY2(header, qPrintable(expected.text));
                QCOMPARE(header->text(), expected.text);
                QCOMPARE(header->font().family(), QStringLiteral("Arial"));
                QCOMPARE(header->font().pointSize(), 8);
                QVERIFY(header->font().bold());
                QCOMPARE(header->palette().color(QPalette::WindowText), QColor(0x95, 0xa5, 0xa6));
                // (1, 1) lies in the background away from the text, so this reads the header's
                // fill, the same dark colour the panel shows around it.
                QCOMPARE(colour_at(header, { 1, 1 }), QColor(0x2c, 0x3e, 0x50));
            } else {
                auto *button = qobject_cast<QPushButton *>(entry);
                QVERIFY2(button, qPrintable(expected.text));
                QCOMPARE(button->text(), expected.text);
                QCOMPARE(button->palette().color(QPalette::ButtonText), QColor(Qt::white));
                QCOMPARE(colour_at(button, { 1, 1 }), QColor(expected.colour));
                QVERIFY(button->isFlat());
                QCOMPARE(button->cursor().shape(), Qt::PointingHandCursor);
                QCOMPARE(button->font(), QApplication::font(button));
                // The width is 26 advances of the digit zero; with a 7-pixel '0' a button is 182
                // pixels wide.
                QCOMPARE(button->width(), 26 * button->fontMetrics().horizontalAdvance(u'0'));
                // 8 pixels of space above and below the label
                QCOMPARE(button->height(), button->fontMetrics().height() + 16);
            }
        }
    }

    void margins_add_up_and_entries_are_centred()
    {
        App app;
        const QList<QWidget *> entries = palette_entries(app);
        QCOMPARE(entries.size(), 27);
        QWidget *content = entries[0]->parentWidget();
        content->layout()->activate();
        const QList<QPushButton *> buttons = palette_buttons(app);
        // Ten pixels on each side: buttons sit at x = 10 and the content is 20 wider than a
        // button.
        QCOMPARE(content->width(), buttons[0]->width() + 20);
        QCOMPARE(entries[0]->y(), 15);
        for (int i = 1; i < entries.size(); ++i) {
            const bool header = qobject_cast<QLabel *>(entries[i]);
            const bool after_header = qobject_cast<QLabel *>(entries[i - 1]);
            // geometry().bottom() is y + height - 1, so one more is taken off to count only the
            // empty rows; an entry at y = 15 that is 30 high ends at 44, and a next one at 51
            // gives a gap of 6.
            const int gap = entries[i]->y() - entries[i - 1]->geometry().bottom() - 1;
            // 18 before a header, 5 right after one, 6 between two buttons.
            QCOMPARE(gap, header ? 18 : after_header ? 5 : 6);
            // QRect::center() takes (left + right) / 2, so a centred entry's centre is at (width -
            // 1) / 2 of the content.
            QCOMPARE(entries[i]->geometry().center().x(), (content->width() - 1) / 2);
        }
        // Three pixels of margin below the last entry.
        QCOMPARE(content->height(), entries.last()->geometry().bottom() + 1 + 3);
        for (QPushButton *b : buttons)
            QCOMPARE(b->x(), 10);
    }

    void palette_column_is_one_dark_column_of_fixed_width()
    {
        App app;
        app.root->resize(1000, 1400);
        app.root->show();
        QVERIFY(QTest::qWaitForWindowExposed(app.root.get()));
        auto *sidebar = app.root->findChild<QWidget *>(QStringLiteral("sidebar"));
        auto *panel = sidebar->findChild<QScrollArea *>();
        QVERIFY(panel);
        // The viewport, not the scroll area with its frame and bar, is what stays 280 wide.
        QCOMPARE(panel->viewport()->width(), 280);
        QCOMPARE(sidebar->x(), 0);
        QCOMPARE(sidebar->y(), 0);
        QCOMPARE(sidebar->height(), app.builder->text_area->height());
        // Below the content and right of it, the panel shows the same colour.
        const QImage shot = sidebar->grab().toImage();
        // grab() gives device pixels, so logical points are scaled by the ratio before reading
        // colours.
        const qreal ratio = sidebar->devicePixelRatioF();
        QCOMPARE(
            shot.pixelColor(QPoint(270, sidebar->height() - 5) * ratio), QColor(0x2c, 0x3e, 0x50));
        QCOMPARE(shot.pixelColor(QPoint(3, 20) * ratio), QColor(0x2c, 0x3e, 0x50));

        const int width = sidebar->width();
        const int editor = app.builder->text_area->width();
        app.root->resize(1600, 1400);
        // Retried because the layout follows the resize only after events run; all 600 extra
        // pixels must go to the editor, leaving the sidebar's width as it was.
        QTRY_COMPARE(app.builder->text_area->width(), editor + 600);
        QCOMPARE(sidebar->width(), width);
    }

    void scroll_range_follows_content_height()
    {
        App app;
        app.root->resize(1000, 400);
        app.root->show();
        QVERIFY(QTest::qWaitForWindowExposed(app.root.get()));
        auto *panel
            = app.root->findChild<QWidget *>(QStringLiteral("sidebar"))->findChild<QScrollArea *>();
        QWidget *content = panel->widget();
        QScrollBar *bar = panel->verticalScrollBar();
        // A vertical bar's maximum plus its page step spans the content's height, so the range
        // grows and shrinks with the content.
        QTRY_COMPARE(bar->maximum() + bar->pageStep(), content->height());
        QCOMPARE(bar->pageStep(), panel->viewport()->height());

        // Scrolled to the end, REDO is the last thing in view.
        bar->setValue(bar->maximum());
        QPushButton *redo = palette_buttons(app).last();
        const QPoint redo_bottom = redo->mapTo(panel->viewport(), QPoint(0, redo->height()));
        // With the bar at its end, REDO's bottom edge sits the 3-pixel bottom margin above the
        // viewport's end.
        QCOMPARE(redo_bottom.y() + 3, panel->viewport()->height());

        // Tall enough to show everything: nothing to scroll, content at the top.
        app.root->resize(1000, content->height() + 300);
        // Once the viewport is taller than the content, the range collapses to zero.
        QTRY_COMPARE(bar->maximum(), 0);
        QCOMPARE(content->pos(), QPoint(0, 0));
    }

    void all_buttons_share_one_width()
    {
        App app;
        const QList<QPushButton *> buttons = palette_buttons(app);
        QCOMPARE(buttons.size(), 22);
        for (QPushButton *b : buttons)
            QCOMPARE(b->width(), buttons[0]->width());
    }

    // A click runs the operation and leaves the keyboard focus in the editor,
    // so typing goes on there; the keyboard alone still reaches the buttons.
    void clicks_leave_the_focus_in_the_editor()
    {
        App app; // every prompt is answered as cancelled
        app.root->show();
        app.root->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(app.root.get()));
        // The editor must hold the focus before any click, so each later check shows what the
        // click left.
        QCOMPARE(QApplication::focusWidget(), &app.pane());
        const QList<QPushButton *> buttons = palette_buttons(app);
        for (QPushButton *button : buttons) {
            QTest::mouseClick(button, Qt::LeftButton);
            QVERIFY2(app.pane().hasFocus(), qPrintable(button->text()));
        }

        // Tab goes from button to button, and Space presses the one reached.
        const QString before = app.text();
        buttons[4]->setFocus(Qt::TabFocusReason); // "H3 Minor Title"
        QTest::keyClick(buttons[4], Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), buttons[5]);
        QCOMPARE(buttons[5]->text(), QStringLiteral("Paragraph Text"));
        QTest::keyClick(buttons[5], Qt::Key_Space);
        QCOMPARE(app.text(), before.chopped(1) + framed_snippet(paragraph_snippet()) + u'\n');
    }

    void each_button_calls_its_operation()
    {
        QTemporaryDir shared;
        const QString page = shared.filePath(QStringLiteral("page.html"));
        QFile file(page);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("<p>opened</p>");
        file.close();

        QStringList traces;
        const QList<Entry> &table = palette_table();
        int button_index = 0;
        for (const Entry &entry : table) {
            // Headers carry no action; button_index advances only for buttons, keeping it aligned
            // with palette_buttons.
            if (!entry.action)
                continue;
            App clicked;
            prepare(clicked, page);
            // value() returns null when the index runs past the buttons, which the next check
            // catches.
            QPushButton *button = palette_buttons(clicked).value(button_index++);
            QVERIFY(button);
            QCOMPARE(button->text(), entry.text);
            QTest::mouseClick(button, Qt::LeftButton);

            // A second application prepared identically, so any difference between the traces
            // comes only from clicking versus calling.
            App called;
            prepare(called, page);
            (called.builder.get()->*entry.action)();

            QCOMPARE(trace(clicked), trace(called));
            traces << trace(clicked);
        }
        // The operations leave different traces, so a button wired to the
        // wrong one would have shown above.
        App untouched;
        prepare(untouched, page);
        traces << trace(untouched);
        // The set is as large as the list only when every trace differs, the untouched one
        // included, so a button doing nothing would also show.
        QCOMPARE(QSet<QString>(traces.begin(), traces.end()).size(), traces.size());
    }
};

QTEST_MAIN(TestPalette)
#include "tst_palette.moc"
