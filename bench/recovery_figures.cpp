// Figures for the recovery copies, taken by hand and never asserted:
//  - the time from the last key press to its copy on disk, twenty times, on
//    the page template and on a page of 10 MB;
//  - what taking the text out of the document costs on that page: the
//    window's thread for a save, the keeper's own thread for a copy;
//  - how far the resident memory rises above what it was while a copy of
//    that page is written.
// Run under QT_QPA_PLATFORM=offscreen; everything it writes lives in a
// temporary folder.

#include "app/memory_tuning.h"
#include "files/recovery_copy.h"
#include "fixture.h"
#include "generated_page.h"
#include "syntax/highlighter.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

using namespace pagewright;
using pagewright::testing::App;

namespace {

// Tells when a copy lands in the folder: the writer renames a finished
// temporary file over it.
class CopyLandings
{
public:
    explicit CopyLandings(const QString &folder)
        : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        ::inotify_add_watch(fd_, QFile::encodeName(folder).constData(), IN_MOVED_TO);
    }
    ~CopyLandings() { ::close(fd_); }
    CopyLandings(const CopyLandings &) = delete;
    CopyLandings &operator=(const CopyLandings &) = delete;

    bool landed()
    {
        alignas(inotify_event) char buffer[4096];
        return ::read(fd_, buffer, sizeof buffer) > 0;
    }

private:
    int fd_;
};

// Keeps the event loop running, so that the timers fire, until a copy lands.
// Milliseconds since `clock` started.
double wait_for_copy(CopyLandings &landings, const QElapsedTimer &clock)
{
    for (;;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        if (landings.landed())
            return clock.nsecsElapsed() / 1e6;
        ::usleep(200);
    }
}

long status_kib(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').first().toLong();
    }
    return -1;
}

// The peak resident size starts again from the present one.
void reset_peak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void key_to_copy(App &app, const char *page, int runs)
{
    CopyLandings landings(app.path(QStringLiteral("state/pagewright")));
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QTest::keyClick(&app.pane(), Qt::Key_A);
        QElapsedTimer clock;
        clock.start();
        times.push_back(wait_for_copy(landings, clock));
    }
    std::printf("%-22s key press to copy on disk: median %7.1f ms, max %7.1f ms (%d runs)\n", page,
        median(times), *std::max_element(times.begin(), times.end()), runs);
}

} // namespace

int main(int argc, char *argv[])
{
    tune_memory_for_big_pages();
    QApplication application(argc, argv);
    App app;
    app.root->show();
    if (!QTest::qWaitForWindowExposed(app.root.get()))
        return 1;
    app.pane().setFocus();
    // The first copy makes the folder; the rest are timed.
    QTest::keyClick(&app.pane(), Qt::Key_A);
    while (QDir(app.path(QStringLiteral("state/pagewright")))
               .entryList({ QStringLiteral("*.copy") })
               .isEmpty())
        QTest::qWait(50);
    key_to_copy(app, "template", 20);

    const QString big = app.path(QStringLiteral("big.html"));
    QFile file(big);
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    file.write(bench::generated_page(10'000'000).toUtf8());
    file.close();
    app.prompts.open_names = { big };
    app.builder->open_file();

    // What the copies take the text with.
    const auto time_taking = [](const char *what, const std::function<QString()> &take) {
        std::vector<double> taking;
        for (int i = 0; i < 10; ++i) {
            QElapsedTimer clock;
            clock.start();
            const QString text = take();
            taking.push_back(clock.nsecsElapsed() / 1e6);
        }
        std::printf("10 MB page: taking the text out of %s: median %.1f ms, max %.1f ms\n", what,
            median(taking), *std::max_element(taking.begin(), taking.end()));
    };
    time_taking("the pane", [&app] { return app.pane().whole_text(); });
    // What the copies take it with now, on their own thread: the window's
    // thread only hands over the way to the text.
    time_taking("the store's gate, as the keeper's thread does", [&app] {
        QString text;
        app.pane().store().gate()->copy_following(text, 1);
        return text;
    });

    key_to_copy(app, "10 MB page", 20);

    CopyLandings landings(app.path(QStringLiteral("state/pagewright")));
    std::vector<double> growth;
    for (int i = 0; i < 5; ++i) {
        QTest::qWait(3000); // nothing pending
        const long before = status_kib("VmRSS:");
        reset_peak();
        QTest::keyClick(&app.pane(), Qt::Key_A);
        QElapsedTimer clock;
        clock.start();
        wait_for_copy(landings, clock);
        growth.push_back((status_kib("VmHWM:") - before) / 1024.0);
    }
    std::printf("10 MB page: resident memory %.0f MiB; peak rise while a copy is written: median "
                "%.1f MiB, max %.1f MiB\n",
        status_kib("VmRSS:") / 1024.0, median(growth),
        *std::max_element(growth.begin(), growth.end()));
    app.prompts.close_answers = { CloseAnswer::discard };
    app.root->close();
    return 0;
}
