// Timings of find and replace on a 100 MB page, in the whole application on
// an offscreen window. Run by hand (never by ctest), in a Release build, each
// alone for its memory figures to mean what they say:
//   pagewright-find-bench --benchmark_filter=find/next
//   pagewright-find-bench --benchmark_filter=replace-all
//   pagewright-find-bench --benchmark_filter=find/typing

#include "bench_editor.h"
#include "generated_page.h"

#include "app/builder.h"
#include "app/memory_tuning.h"
#include "find/count_text.h"
#include "find/find_bar.h"
#include "search/text_search.h"
#include "view/editor_pane.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <memory>

using namespace pagewright;
using namespace Qt::StringLiterals;

namespace {

constexpr qsizetype megabyte = 1 << 20;

struct Editor : bench::BenchEditor
{
    FindBar &bar() const { return *builder->find_bar; }

    // Waits for the bar's worker to finish.
    void settle() const
    {
        while (bar().is_busy())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
};

qint64 memory_kb(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

void reset_peak_memory()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The window thread's own processor time, in milliseconds: on a machine
// shared with other work, the wall clock also counts the waits for a core.
double thread_cpu_ms()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000 + double(t.tv_nsec) / 1e6;
}

// The 100 MB page with one word that only its last line holds; a character
// typed in the middle leaves the store's gap there, as editing does.
std::unique_ptr<Editor> &far_end_slot()
{
    static std::unique_ptr<Editor> editor;
    return editor;
}

Editor &far_end_editor()
{
    std::unique_ptr<Editor> &editor = far_end_slot();
    if (!editor) {
        editor = std::make_unique<Editor>();
        editor->load(bench::generated_page(100 * megabyte) + u"<p>farewell</p>"_s);
        editor->pane().set_selection(
            editor->pane().store().size() / 2, editor->pane().store().size() / 2);
        editor->pane().insert_at_cursor(u" "_s);
    }
    return *editor;
}

// From the key to the match shown: the next match is the last line's, found
// from the start of the page, and the view is painted on it.
void next_far(benchmark::State &state, bool match_case, bool regex)
{
    Editor &editor = far_end_editor();
    editor.bar().open_find();
    editor.bar().match_case()->setChecked(match_case);
    editor.bar().regular_expression()->setChecked(regex);
    editor.bar().find_field()->setText(regex ? u"fare\\w+"_s : u"farewell"_s);
    editor.settle();
    for (auto _ : state) {
        editor.pane().set_selection(0, 0);
        const auto start = std::chrono::steady_clock::now();
        editor.bar().find_next();
        while (!editor.pane().has_selection())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        editor.pane().viewport()->repaint();
        state.SetIterationTime(seconds_since(start));
        if (editor.pane().selected_text() != u"farewell"_s)
            state.SkipWithError("the match at the far end was not selected");
    }
    editor.bar().close_bar();
}

// The search alone, without the bar, the selection or the paint.
void BM_engine_far_100MB(benchmark::State &state)
{
    Editor &editor = far_end_editor();
    SearchOptions options;
    options.match_case = state.range(0) != 0;
    const SearchPattern pattern(u"farewell"_s, options);
    for (auto _ : state) {
        const TextMatch m = pattern.next_plain(editor.pane().store().view(), 0);
        benchmark::DoNotOptimize(m);
    }
    state.SetBytesProcessed(state.iterations() * editor.pane().store().size() * 2);
}

void BM_next_far_100MB(benchmark::State &state) { next_far(state, false, false); }
void BM_next_far_case_100MB(benchmark::State &state) { next_far(state, true, false); }
void BM_next_far_regex_100MB(benchmark::State &state) { next_far(state, false, true); }

// Replace All of 1,000,000 matches on a 100 MB page, colours and paint
// included, then the undo back, each timed; the memory at the peak of the
// replacement beyond what the page held before, per byte of the page.
void BM_replace_all_100MB(benchmark::State &state)
{
    double longest_turn = 0;
    double longest_busy = 0;
    double undo_seconds = 0;
    double replace_cpu = 0;
    double paint_cpu = 0;
    double undo_cpu = 0;
    double peak_per_byte = -1;
    qsizetype matches = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto editor = std::make_unique<Editor>();
        // Each line gets one "@@", so that the count is exactly what is asked for.
        const QString plain = bench::generated_page(100 * megabyte);
        QString page;
        page.reserve(plain.size() + 2000000);
        qsizetype lines = 0;
        qsizetype from = 0;
        for (qsizetype at = plain.indexOf(u'\n'); at >= 0 && lines < 1000000;
             at = plain.indexOf(u'\n', at + 1)) {
            page += QStringView(plain).mid(from, at - from);
            page += u"@@"_s;
            from = at;
            ++lines;
        }
        page += QStringView(plain).mid(from);
        if (lines < 1000000)
            state.SkipWithError("the page has fewer lines than matches are wanted");
        editor->load(page);
        page.clear();
        page.squeeze();
        editor->bar().open_replace();
        editor->bar().match_case()->setChecked(true);
        editor->bar().find_field()->setText(u"@@"_s);
        editor->bar().replace_field()->setText(u"##"_s);
        editor->settle();
        editor->bar().close_bar(); // the worker's copy goes
        editor->bar().open_replace();
        editor->settle();
        editor->bar().close_bar();
        editor->bar().open_replace();
        QCoreApplication::processEvents();
        // The page coloured to its end, as idle turns leave it.
        for (const auto idle = std::chrono::steady_clock::now(); seconds_since(idle) < 1;)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        const qint64 before = memory_kb("VmRSS:");
        reset_peak_memory();
        state.ResumeTiming();

        const auto start = std::chrono::steady_clock::now();
        const double cpu_start = thread_cpu_ms();
        editor->bar().replace_every_match();
        // Made a slice per turn of the event loop: the longest turn is how
        // long a key may wait meanwhile.
        longest_turn = seconds_since(start);
        longest_busy = thread_cpu_ms() - cpu_start;
        // One pass of the event loop at a time (given a time, processEvents
        // runs passes for that long). A pass that waits for events is free
        // to answer a key: its thread time says how long a key may wait.
        const auto one_turn = [&](QEventLoop::ProcessEventsFlags flags) {
            const auto turn = std::chrono::steady_clock::now();
            const double cpu = thread_cpu_ms();
            QCoreApplication::processEvents(flags);
            longest_turn = std::max(longest_turn, seconds_since(turn));
            longest_busy = std::max(longest_busy, thread_cpu_ms() - cpu);
        };
        while (editor->bar().is_busy())
            one_turn(QEventLoop::WaitForMoreEvents);
        const double cpu_replaced = thread_cpu_ms();
        editor->pane().viewport()->repaint();
        state.SetIterationTime(seconds_since(start));
        replace_cpu = cpu_replaced - cpu_start;
        paint_cpu = thread_cpu_ms() - cpu_replaced;
        state.PauseTiming();
        // The colours of the rest of the new text follow in idle turns.
        for (const auto idle = std::chrono::steady_clock::now(); seconds_since(idle) < 1;)
            one_turn(QEventLoop::AllEvents);
        state.ResumeTiming();

        state.PauseTiming();
        peak_per_byte = double(memory_kb("VmHWM:") - before) * 1024
            / double(editor->pane().store().size() * 2);
        matches = editor->bar().status() == u"Replaced 1,000,000"_s ? 1000000 : -1;
        editor->bar().close_bar();
        const auto undo_start = std::chrono::steady_clock::now();
        const double undo_cpu_start = thread_cpu_ms();
        editor->builder->undo_action();
        editor->pane().viewport()->repaint();
        undo_seconds = seconds_since(undo_start);
        undo_cpu = thread_cpu_ms() - undo_cpu_start;
        if (editor->pane().store().text().count(u"@@"_s) != 1000000)
            state.SkipWithError("undo did not bring the text back");
        editor.reset();
        state.ResumeTiming();
    }
    state.counters["matches"] = double(matches);
    state.counters["longest_turn_ms"] = longest_turn * 1000;
    state.counters["longest_busy_turn_ms"] = longest_busy;
    state.counters["undo_ms"] = undo_seconds * 1000;
    state.counters["replace_cpu_ms"] = replace_cpu;
    state.counters["paint_cpu_ms"] = paint_cpu;
    state.counters["undo_cpu_ms"] = undo_cpu;
    state.counters["peak_B_per_page_B"] = peak_per_byte;
}

// Counting x* with "Regular expression" on a 10 MB page, a match at every
// character: the time the count takes, and the memory at its peak beyond
// what the page held before, per match (the worker's copy of the page
// included).
void BM_count_empty_matches_10MB(benchmark::State &state)
{
    double peak_per_match = -1;
    for (auto _ : state) {
        state.PauseTiming();
        auto editor = std::make_unique<Editor>();
        editor->load(bench::generated_page(10 * megabyte));
        editor->bar().open_find();
        editor->bar().regular_expression()->setChecked(true);
        editor->settle();
        const qsizetype matches = editor->pane().store().size() + 1;
        const qint64 before = memory_kb("VmRSS:");
        reset_peak_memory();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        editor->bar().find_field()->setText(u"x*"_s);
        editor->settle();
        state.SetIterationTime(seconds_since(start));
        state.PauseTiming();
        peak_per_match = double(memory_kb("VmHWM:") - before) * 1024 / double(matches);
        if (!editor->bar().status().endsWith(u" of "_s + grouped_count(matches)))
            state.SkipWithError("the count did not reach every match");
        editor.reset();
        state.ResumeTiming();
    }
    state.counters["peak_B_per_match"] = peak_per_match;
}

// A letter typed into a tag in the middle of a 10 MB page, then the
// key-release colouring and a repaint, as the colouring benchmarks time it:
// with the find bar closed, and open on a pattern that marks something on
// every line shown ("class", plain or as an expression).
void typing(benchmark::State &state, const QString &pattern, bool regex)
{
    static std::unique_ptr<Editor> editor;
    if (!editor) {
        editor = std::make_unique<Editor>();
        editor->load(bench::generated_page(10 * megabyte));
    }
    EditorPane &pane = editor->pane();
    const QString text = pane.whole_text();
    const qsizetype position = text.indexOf(u"<div class="_s, text.size() / 2) + 4;
    if (!pattern.isEmpty()) {
        editor->bar().open_find();
        editor->bar().regular_expression()->setChecked(regex);
        editor->bar().find_field()->setText(pattern);
        editor->settle();
    }
    pane.set_selection(position, position);
    pane.centre_on(position);
    pane.setFocus();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        pane.set_cursor_keeping_view(position, position);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, u"x"_s);
        const auto start = std::chrono::steady_clock::now();
        QApplication::sendEvent(&pane, &press);
        pane.viewport()->repaint();
        state.SetIterationTime(seconds_since(start));
        pane.undo();
        editor->settle();
        QCoreApplication::processEvents();
    }
    editor->bar().close_bar();
    if (state.range(0) == 2)
        editor.reset(); // the last of the three: every widget goes before the application does
}

void BM_typing_10MB(benchmark::State &state)
{
    const int marks = int(state.range(0));
    typing(state, marks == 0 ? QString() : marks == 1 ? u"class"_s : u"cla.s"_s, marks == 2);
}

} // namespace

BENCHMARK(BM_typing_10MB)
    ->Name("find/typing/10MB")
    ->ArgName("marks") // 0: bar closed, 1: plain marks, 2: marks of an expression
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(40); // each waits for the count after the undo
BENCHMARK(BM_engine_far_100MB)
    ->Name("find/engine/far-end/100MB")
    ->Arg(0)
    ->Arg(1)
    ->ArgName("match_case")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_next_far_100MB)
    ->Name("find/next/far-end/100MB")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK(BM_next_far_case_100MB)
    ->Name("find/next/far-end/match-case/100MB")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK(BM_next_far_regex_100MB)
    ->Name("find/next/far-end/regex/100MB")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK(BM_count_empty_matches_10MB)
    ->Name("count/empty-matches/10MB")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_replace_all_100MB)
    ->Name("replace-all/1M-matches/100MB")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

int main(int argc, char **argv)
{
    tune_memory_for_big_pages(); // as the program does
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    far_end_slot().reset(); // every widget goes before the application does
    return 0;
}
