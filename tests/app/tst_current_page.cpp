// The current page follows the text: random runs of opens, snippets, undos,
// redos, resets and saves against a model that keeps, for every text the
// history can reach, the page it belongs to. No run may write one page's
// text into another page's file.

#include "content/page_template.h"
#include "file_helpers.h"
#include "files/page_file.h"
#include "fixture.h"

#include <QFileInfo>
#include <QTest>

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

} // namespace

class TestCurrentPage : public QObject
{
    Q_OBJECT

private slots:
    void random_runs_keep_each_text_with_its_page()
    {
        const QStringList names = { QStringLiteral("a.html"), QStringLiteral("b.html"),
            QStringLiteral("c.html") };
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
                for (const auto &[path, text] : model.disk)
                    QVERIFY2(read_file(path) == encode_page(text),
                        qPrintable(where + QStringLiteral(": ") + path));
                const bool unsaved = model.state().text != model.saved_text();
                QVERIFY2(app.builder->has_unsaved_text() == unsaved, qPrintable(where));
                QVERIFY2(app.root->windowTitle()
                        == main_window_title(model.page().path, unsaved),
                    qPrintable(where + QStringLiteral(": ") + app.root->windowTitle()));
            }
        }
    }
};

QTEST_MAIN(TestCurrentPage)
#include "tst_current_page.moc"
