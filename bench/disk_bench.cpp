// What following the page on disk costs the window's thread: a look at the
// page's name that its times settle, one that reads and compares the bytes
// (within two seconds of the file's last change), and the quiet reload after
// another program appended to the page. Run by hand (never by ctest), in a
// Release build:
//   pagewright-disk-bench
//   pagewright-disk-bench --benchmark_filter=reload

#include "generated_page.h"

#include "app/memory_tuning.h"
#include "files/page_file.h"
#include "files/page_on_disk.h"
#include "fixture.h"
#include "view/editor_pane.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

using namespace pagewright;

namespace {

constexpr qsizetype megabyte = 1 << 20;

bool write_bytes(const QString &path, const QByteArray &bytes, QIODevice::OpenMode mode)
{
    QFile file(path);
    return file.open(mode) && file.write(bytes) == bytes.size();
}

// The page of `state.range(0)` MB on disk, and its identity as read, taken
// `taken_after_ms` after the file's last change.
void look(benchmark::State &state, qint64 taken_after_ms)
{
    QTemporaryDir dir;
    const QString page = dir.filePath(QStringLiteral("page.html"));
    if (!write_bytes(page, encode_page(bench::generated_page(state.range(0) * megabyte)),
            QIODevice::WriteOnly)) {
        state.SkipWithError("the page could not be written");
        return;
    }
    const PageRead read = read_page(page);
    PageIdentity recorded = identity_of(page, read.stamp, read.print);
    recorded.taken_ns = read.stamp.modified_ns + taken_after_ms * 1000000;
    for (auto _ : state) {
        const DiskLook seen = look_at_page(page, recorded);
        if (seen.change != DiskChange::none)
            state.SkipWithError("the page looked changed");
        benchmark::DoNotOptimize(seen.now.stamp.size);
    }
}

void BM_look_by_times(benchmark::State &state) { look(state, 3000); }
BENCHMARK(BM_look_by_times)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);

void BM_look_comparing_bytes(benchmark::State &state) { look(state, 0); }
BENCHMARK(BM_look_comparing_bytes)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

// Another program appends a line; the window, with nothing unsaved, loads the
// page again as one undoable step.
void BM_reload_after_append(benchmark::State &state)
{
    testing::App app;
    const QString page = app.path(QStringLiteral("page.html"));
    if (!write_bytes(page, encode_page(bench::generated_page(state.range(0) * megabyte)),
            QIODevice::WriteOnly)) {
        state.SkipWithError("the page could not be written");
        return;
    }
    app.prompts.open_names = { page };
    app.builder->open_file();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        state.PauseTiming();
        const qsizetype before = app.pane().store().size();
        write_bytes(page, "<!-- another program's line -->\n", QIODevice::Append);
        state.ResumeTiming();
        app.builder->page_touched();
        if (app.pane().store().size() == before)
            state.SkipWithError("the page was not loaded again");
    }
}
BENCHMARK(BM_reload_after_append)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    tune_memory_for_big_pages(); // as the program does
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
