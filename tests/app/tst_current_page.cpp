// The current page follows the text: random runs of opens, snippets, undos,
// redos, resets and saves against a model that keeps, for every text the
// history can reach, the page it belongs to. No run may write one page's
// text into another page's file.

#include "content/page_template.h"
#include "file_helpers.h"
#include "files/page_file.h"
#include "files/page_on_disk.h"
#include "fixture.h"

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QScrollBar>
#include <QTest>
#include <QUrl>

#include <map>
#include <random>
#include <vector>

using namespace pagewright;
using pagewright::testing::App;
using pagewright::testing::read_file;
using pagewright::testing::write_file;

namespace {

// What the window should show and the disk should hold.
class PageModel
{
public:
    struct State
    {
        QString text; // read whole
        int page;
    };
    struct Page
    {
        QString path; // none at start and after a reset
        QString saved; // without a path: the text that counts as saved
    };

    std::vector<State> states;
    std::size_t now = 0;
    std::vector<Page> pages;
    std::map<QString, QString> disk; // path -> text read whole

    const State &state() const { return states[now]; }
    Page &page() { return pages[size_t(states[now].page)]; }

    // The history starts empty, and its first step puts in the template.
    void start(const QString &text)
    {
        pages = { Page { QString(), text } };
        states = { State { QStringLiteral("\n"), 0 }, State { text, 0 } };
        now = 1;
    }
    void push(const QString &text, int page)
    {
        states.resize(now + 1);
        states.push_back(State { text, page });
        ++now;
    }
    void open(const QString &path)
    {
        pages.push_back(Page { path, QString() });
        push(disk[path], int(pages.size() - 1));
    }
    void reset(const QString &text)
    {
        const QString saved = saved_text();
        pages.push_back(Page { QString(), saved });
        push(text, int(pages.size() - 1));
    }
    void save_to(const QString &path)
    {
        page().path = path;
        disk[path] = state().text;
    }
    QString saved_text() const
    {
        const Page &p = pages[size_t(state().page)];
        if (p.path.isEmpty())
            return p.saved;
        return disk.at(p.path);
    }
};

// A drag of `data` over the window and its drop, as the desktop delivers
// them; whether the window took the drag.
bool drag_and_drop(App &app, const QMimeData &data)
{
    const QPointF at(app.root->width() / 2, app.root->height() / 2);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(app.root.get(), &enter);
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(app.root.get(), &drop);
    QTest::qWait(20); // the page opens once the drop is over
    return drop.isAccepted();
}

QString long_page(const char *name, int lines)
{
    QString text;
    for (int i = 0; i < lines; ++i)
        text += QStringLiteral("<p>%1 line %2, long enough to run past the right edge of the "
                               "window when it is not wide, and then some more</p>\n")
                    .arg(QLatin1String(name))
                    .arg(i);
    return text;
}

} // namespace

class TestCurrentPage : public QObject
{
    Q_OBJECT

private slots:
    void random_runs_keep_each_text_with_its_page()
    {
        const QStringList names
            = { QStringLiteral("a.html"), QStringLiteral("b.html"), QStringLiteral("c.html") };
        for (unsigned seed = 1; seed <= 40; ++seed) {
            std::mt19937 random(seed);
            const auto pick = [&](int n) { return int(random() % unsigned(n)); };
            App app;
            PageModel model;
            model.start(app.text());
            for (const QString &name : names) {
                const QString text = QStringLiteral("<p>%1 on disk</p>\n").arg(name);
                QVERIFY(write_file(app.path(name), encode_page(text)));
                model.disk[app.path(name)] = text;
            }
            QStringList done;
            for (int step = 0; step < 60; ++step) {
                const QString name = app.path(names[pick(names.size())]);
                switch (pick(8)) {
                case 0:
                    done << QStringLiteral("open ") + QFileInfo(name).fileName();
                    app.prompts.open_names = { name };
                    app.builder->open_file();
                    model.open(name);
                    break;
                case 1:
                case 2: {
                    const QString snippet = QStringLiteral("<p>%1</p>").arg(step);
                    done << QStringLiteral("snippet");
                    app.builder->inject(snippet);
                    model.push(app.text(), model.state().page);
                    break;
                }
                case 3:
                    done << QStringLiteral("undo");
                    app.builder->undo_action();
                    if (model.now > 0)
                        --model.now;
                    break;
                case 4:
                    done << QStringLiteral("redo");
                    app.builder->redo_action();
                    if (model.now + 1 < model.states.size())
                        ++model.now;
                    break;
                case 5:
                    done << QStringLiteral("reset");
                    app.prompts.yes_no = { true };
                    app.builder->reset_code();
                    model.reset(page_template() + u'\n');
                    break;
                case 6:
                    // Asks for a name only when there is no current page.
                    done << QStringLiteral("Ctrl+S (%1)").arg(QFileInfo(name).fileName());
                    app.prompts.save_names = { name };
                    app.builder->save_to_current_page();
                    model.save_to(model.page().path.isEmpty() ? name : model.page().path);
                    break;
                default:
                    done << QStringLiteral("save as ") + QFileInfo(name).fileName();
                    app.prompts.save_names = { name };
                    app.builder->save();
                    model.save_to(name);
                    break;
                }
                const QString where = QStringLiteral("seed %1: %2").arg(seed).arg(done.join(", "));
                QVERIFY2(app.text() == model.state().text, qPrintable(where));
                QVERIFY2(app.builder->current_page() == model.page().path, qPrintable(where));
                // The file watched for other programs' changes is the current page's.
                QVERIFY2(
                    app.builder->page_on_disk().path() == model.page().path, qPrintable(where));
                for (const auto &[path, text] : model.disk)
                    QVERIFY2(read_file(path) == encode_page(text),
                        qPrintable(where + QStringLiteral(": ") + path));
                const bool unsaved = model.state().text != model.saved_text();
                QVERIFY2(app.builder->has_unsaved_text() == unsaved, qPrintable(where));
                QVERIFY2(app.root->windowTitle() == main_window_title(model.page().path, unsaved),
                    qPrintable(where + QStringLiteral(": ") + app.root->windowTitle()));
            }
        }
    }

    void opened_page_is_shown_from_its_top_data()
    {
        QTest::addColumn<bool>("dropped");
        QTest::newRow("nominal: opened with Ctrl+O") << false;
        QTest::newRow("nominal: dropped onto the window") << true;
    }

    // A page opened is read from its top, whatever place the page before it
    // was scrolled to; the caret stands at the end of the text.
    void opened_page_is_shown_from_its_top()
    {
        QFETCH(bool, dropped);
        App app;
        QVERIFY(app.show(600, 400));
        const QString page = app.path(QStringLiteral("b.html"));
        QVERIFY(write_file(page, encode_page(long_page("b", 300))));
        app.pane().replace_all(long_page("a", 400));
        app.set_cursor(int(app.pane().store().size()) - 20);
        QVERIFY(app.pane().verticalScrollBar()->value() > 0);
        QVERIFY(app.pane().horizontalScrollBar()->value() > 0);

        if (dropped) {
            QMimeData data;
            data.setUrls({ QUrl::fromLocalFile(page) });
            QVERIFY(drag_and_drop(app, data));
        } else {
            app.prompts.open_names = { page };
            QTest::keyClick(&app.pane(), Qt::Key_O, Qt::ControlModifier);
        }
        QCOMPARE(app.builder->current_page(), page);
        QCOMPARE(app.text(), long_page("b", 300));
        QCOMPARE(app.pane().verticalScrollBar()->value(), 0);
        QCOMPARE(app.pane().horizontalScrollBar()->value(), 0);
        QCOMPARE(app.pane().cursor_position(), app.pane().store().size());
    }

    void drop_opens_as_ctrl_o_data()
    {
        QTest::addColumn<QStringList>("urls"); // "file:" + a name in the folder, or as given
        QTest::addColumn<QString>("text"); // offered as plain text too, when not empty
        QTest::addColumn<bool>("taken");
        QTest::addColumn<QString>("opened"); // the current page afterwards, or none
        QTest::addColumn<int>("warnings");
        const QString a = QStringLiteral("a.html");
        QTest::newRow("nominal: a page")
            << QStringList { "file:a.html" } << QString() << true << a << 0;
        QTest::newRow("nominal: a page offered as its path too")
            << QStringList { "file:a.html" } << QStringLiteral("/somewhere/a.html") << true << a
            << 0;
        QTest::newRow("nominal: several files, the first opens")
            << QStringList { "file:a.html", "file:b.html" } << QString() << true << a << 0;
        QTest::newRow("nominal: a web address before a file")
            << QStringList { "https://example.org/x.html", "file:b.html" } << QString() << true
            << QStringLiteral("b.html") << 0;
        QTest::newRow("robustness: a web address alone is not taken")
            << QStringList { "https://example.org/x.html" } << QString() << false << QString() << 0;
        QTest::newRow("robustness: text alone is not taken")
            << QStringList() << QStringLiteral("<p>dragged</p>") << false << QString() << 0;
        QTest::newRow("robustness: a missing file is left in silence, as Ctrl+O leaves it")
            << QStringList { "file:missing.html" } << QString() << true << QString() << 0;
        QTest::newRow("robustness: a folder warns as Ctrl+O")
            << QStringList { "file:sub" } << QString() << true << QString() << 1;
    }

    // A file dragged onto the window opens as Ctrl+O opens it, refusals and
    // warnings alike; what offers no local file leaves the text alone.
    void drop_opens_as_ctrl_o()
    {
        QFETCH(QStringList, urls);
        QFETCH(QString, text);
        QFETCH(bool, taken);
        QFETCH(QString, opened);
        QFETCH(int, warnings);
        App app;
        QVERIFY(app.show());
        QVERIFY(write_file(app.path(QStringLiteral("a.html")), "<p>a</p>\n"));
        QVERIFY(write_file(app.path(QStringLiteral("b.html")), "<p>b</p>\n"));
        QVERIFY(QDir(app.dir.path()).mkdir(QStringLiteral("sub")));
        const QString before = app.text();
        QMimeData data;
        QList<QUrl> list;
        for (const QString &url : urls)
            list << (url.startsWith(QLatin1String("file:"))
                    ? QUrl::fromLocalFile(app.path(url.mid(5)))
                    : QUrl(url));
        if (!list.isEmpty())
            data.setUrls(list);
        if (!text.isEmpty())
            data.setText(text);

        QCOMPARE(drag_and_drop(app, data), taken);
        QCOMPARE(QFileInfo(app.builder->current_page()).fileName(), opened);
        QCOMPARE(app.prompts.warnings.size(), warnings);
        if (opened.isEmpty())
            QCOMPARE(app.text(), before);
        if (warnings > 0)
            QVERIFY2(app.prompts.warnings.first().startsWith(QStringLiteral("Open HTML File: ")),
                qPrintable(app.prompts.warnings.first()));
    }

    void title_mark_after_typing_and_deleting_data()
    {
        QTest::addColumn<int>("lines");
        QTest::addColumn<bool>("marked");
        QTest::newRow("nominal: a page under 1 MiB is read: no mark") << 100 << false;
        QTest::newRow("nominal: a page over 1 MiB keeps the mark") << 20000 << true;
    }

    // A letter typed and deleted again gives back the saved text. The title
    // reads a short page to drop its mark; a long one keeps it until saved
    // or undone. The question before closing reads both.
    void title_mark_after_typing_and_deleting()
    {
        QFETCH(int, lines);
        QFETCH(bool, marked);
        App app;
        const QString page = app.path(QStringLiteral("p.html"));
        QVERIFY(write_file(page, encode_page(long_page("p", lines))));
        app.prompts.open_names = { page };
        app.builder->open_file();
        QTest::keyClick(&app.pane(), Qt::Key_X);
        QVERIFY(app.root->windowTitle().endsWith(QStringLiteral(" *")));
        QTest::keyClick(&app.pane(), Qt::Key_Backspace);
        QCOMPARE(app.text(), long_page("p", lines));
        QCOMPARE(app.root->windowTitle().endsWith(QStringLiteral(" *")), marked);
        QVERIFY(!app.builder->has_unsaved_text());
        // Undone back to the text as opened: no mark, however long the page.
        QTest::keyClick(&app.pane(), Qt::Key_Z, Qt::ControlModifier);
        QTest::keyClick(&app.pane(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(app.text(), long_page("p", lines));
        QVERIFY(!app.root->windowTitle().endsWith(QStringLiteral(" *")));
    }

    // The Open dialog starts in the current page's folder, and lets the
    // dialog choose when there is no current page.
    void open_dialog_starts_in_the_current_pages_folder()
    {
        App app;
        QVERIFY(QDir(app.dir.path()).mkdir(QStringLiteral("sub")));
        QVERIFY(write_file(app.path(QStringLiteral("sub/b.html")), "<p>b</p>\n"));
        const auto open = [&](const QString &name) {
            app.prompts.open_names = { name.isEmpty() ? QString() : app.path(name) };
            app.builder->open_file();
        };
        open(QStringLiteral("sub/b.html"));
        open(QString());
        app.prompts.save_names = { app.path(QStringLiteral("c.html")) };
        app.builder->save();
        open(QString());
        app.prompts.yes_no = { true };
        app.builder->reset_code();
        open(QString());
        QCOMPARE(app.prompts.open_folders,
            QStringList({ QString(), app.path(QStringLiteral("sub")), app.dir.path(), QString() }));
    }
};

QTEST_MAIN(TestCurrentPage)
#include "tst_current_page.moc"
