// How long a start takes with many recovery copies left behind, taken by
// hand and never asserted. The folder holds N copies of short pages (and, in
// the "unreadable" runs, N files named like copies that are not of a version
// this program reads); each run builds the whole application on it, shows
// the window and measures, from the start of the application object:
//  - `paint_s`: until the editor's first paint;
//  - `question_s`: until the one question lists the copies (answered at once
//    with "keep", so that the next run finds them again);
//  - the benchmark's time: until a key press posted at the first paint has
//    reached the page, which is when the editor takes keys.
// Run under QT_QPA_PLATFORM=offscreen.

#include "files/recovery_copy.h"
#include "fixture.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTemporaryDir>

#include <optional>

using namespace pagewright;
using pagewright::testing::BasicApp;
using pagewright::testing::ScriptedPrompter;

namespace {

class TimedPrompter : public ScriptedPrompter
{
public:
    QElapsedTimer *clock = nullptr;
    std::optional<qint64> asked_ns;
    int listed = 0;

    RestoreChoice ask_restore(
        const QString &title, const QString &message, const QStringList &copies) override
    {
        asked_ns = clock->nsecsElapsed();
        listed = int(copies.size());
        return ScriptedPrompter::ask_restore(title, message, copies);
    }
};

// Notes the first paint of the editor, and posts a key behind it.
class FirstPaint : public QObject
{
public:
    QElapsedTimer *clock = nullptr;
    std::optional<qint64> painted_ns;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !painted_ns) {
            painted_ns = clock->nsecsElapsed();
            QCoreApplication::postEvent(watched,
                new QKeyEvent(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x")));
        }
        return false;
    }
};

void lay_down(const QString &folder, int count, bool readable)
{
    QDir().mkpath(folder);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (int i = 0; i < count; ++i) {
        QByteArray bytes = encode_recovery_copy(
            { QStringLiteral("<p>copy %1</p>\n").arg(i), now.addSecs(-i), {} });
        if (!readable)
            bytes.replace("version: 1", "version: 9");
        QFile file(folder + QStringLiteral("/%1-left.copy").arg(i + 1));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot lay down the copies");
    }
}

void start(benchmark::State &state, bool readable)
{
    QTemporaryDir dir;
    const QString state_home = dir.filePath(QStringLiteral("state"));
    lay_down(state_home + QStringLiteral("/pagewright"), int(state.range(0)), readable);
    double paint_s = 0;
    double question_s = 0;
    int listed = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        FirstPaint paint;
        paint.clock = &clock;
        BasicApp<TimedPrompter> app(
            [&](const QString &) { qputenv("XDG_STATE_HOME", QFile::encodeName(state_home)); });
        app.prompts.clock = &clock;
        const QString before = app.text();
        app.pane().installEventFilter(&paint);
        app.root->show();
        while (app.text() == before)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        const qint64 typed_ns = clock.nsecsElapsed();
        state.SetIterationTime(double(typed_ns) / 1e9);
        paint_s = double(paint.painted_ns.value_or(0)) / 1e9;
        question_s = double(app.prompts.asked_ns.value_or(0)) / 1e9;
        listed = app.prompts.listed;
        app.prompts.close_answers = { CloseAnswer::discard };
        app.root->close();
    }
    state.counters["paint_s"] = paint_s;
    state.counters["question_s"] = question_s;
    state.counters["listed"] = listed;
}

} // namespace

BENCHMARK_CAPTURE(start, copies, true)
    ->Arg(0)
    ->Arg(3000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK_CAPTURE(start, unreadable, false)
    ->Arg(3000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
