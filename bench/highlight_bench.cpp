// Timings of the colouring. Run by hand (never by ctest), in a Release build:
//   pagewright-bench --benchmark_filter='floor|scan|recolour|baseline'
//   pagewright-bench --benchmark_filter=open  (alone, for its memory figures)
//   pagewright-bench --benchmark_filter='store|history'  (store/open alone, for its memory)

#include "bench_editor.h"
#include "generated_page.h"

#include "app/builder.h"
#include "app/memory_tuning.h"
#include "content/page_template.h"
#include "files/page_file.h"
#include "syntax/highlight_scan.h"
#include "syntax/highlighter.h"
#include "text/text_store.h"
#include "text/undo_history.h"
#include "view/editor_pane.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QPlainTextDocumentLayout>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>

using namespace pagewright;
using namespace Qt::StringLiterals;

namespace {

constexpr qsizetype megabyte = 1 << 20;

// The editor's scan of a whole page, as on opening one. Its lists keep
// their storage from one scan to the next, as they do in the editor.
void scan(benchmark::State &state, const QString &text)
{
    HighlightScan scan;
    for (auto _ : state) {
        scan.scan(text);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * text.toUtf8().size());
}

void BM_scan_template(benchmark::State &state) { scan(state, page_template() + QLatin1Char('\n')); }

void BM_scan_1MB(benchmark::State &state)
{
    static const QString page = bench::generated_page(megabyte);
    scan(state, page);
}

void BM_scan_10MB(benchmark::State &state)
{
    static const QString page = bench::generated_page(10 * megabyte);
    scan(state, page);
}

// A pass that only reads every character of the 1 MB page: the floor that
// the scan is judged against.
void BM_floor_1MB(benchmark::State &state)
{
    static const QString page = bench::generated_page(megabyte);
    for (auto _ : state) {
        char16_t sum = 0;
        for (const QChar c : page)
            sum = static_cast<char16_t>(sum + c.unicode());
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * page.toUtf8().size());
}

using Editor = bench::BenchEditor;

// Editors that live across benchmarks, one per page; they go before the
// application does.
std::map<QString, std::unique_ptr<Editor>> &editors()
{
    static std::map<QString, std::unique_ptr<Editor>> all;
    return all;
}

// The generated page of `size` bytes, or the same page on one line, as a
// minifier leaves it.
QString page_of(qsizetype size, bool one_line)
{
    QString page = bench::generated_page(size);
    if (one_line)
        page.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return page;
}

Editor &editor_with(qsizetype size, bool one_line)
{
    std::unique_ptr<Editor> &editor = editors()[u"%1/%2"_s.arg(size).arg(one_line)];
    if (!editor) {
        editor = std::make_unique<Editor>();
        editor->load(page_of(size, one_line));
    }
    return *editor;
}

enum class Where { middle_tag, top };

// One timed key: a character typed where `where` says, with the view on it,
// as the pane takes a key press, then the key-release colouring and a
// repaint of what the view shows. After each, the character is undone,
// untimed.
void recolour(benchmark::State &state, qsizetype size, bool one_line, Where where, QChar typed)
{
    Editor &editor = editor_with(size, one_line);
    EditorPane &pane = editor.pane();
    const QString text = pane.whole_text();
    const qsizetype position = where == Where::middle_tag
        ? text.indexOf(QStringLiteral("<div class="), text.size() / 2) + 4
        : text.indexOf(QStringLiteral("<body>")) + 6;
    pane.set_selection(position, position);
    pane.centre_on(position);
    if (where == Where::top)
        pane.verticalScrollBar()->setValue(0);
    editor.builder->highlight_syntax();
    QCoreApplication::processEvents();
    pane.setFocus();

    for (auto _ : state) {
        pane.set_cursor_keeping_view(position, position);
        const int key = typed == u'"' ? Qt::Key_QuoteDbl
            : typed == u'\n'          ? Qt::Key_Return
                                      : Qt::Key_X;
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier,
            typed == u'\n' ? QStringLiteral("\r") : QString(typed));
        const auto start = std::chrono::steady_clock::now();
        QApplication::sendEvent(&pane, &press);
        pane.viewport()->repaint();
        const auto stop = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());

        pane.undo();
        QCoreApplication::processEvents();
    }
}

// The whole view painted again, its shapes and colours already known: the
// painting alone of a change that recolours every line shown.
void BM_paint_view_1MB(benchmark::State &state)
{
    Editor &editor = editor_with(megabyte, false);
    EditorPane &pane = editor.pane();
    const QString text = pane.whole_text();
    pane.centre_on(text.indexOf(QStringLiteral("<div class="), text.size() / 2));
    editor.builder->highlight_syntax();
    QCoreApplication::processEvents();
    pane.viewport()->repaint();
    for (auto _ : state)
        pane.viewport()->repaint();
}

void BM_recolour_typing_1MB(benchmark::State &state)
{
    recolour(state, megabyte, false, Where::middle_tag, QLatin1Char('x'));
}
void BM_recolour_quote_1MB(benchmark::State &state)
{
    recolour(state, megabyte, false, Where::top, QLatin1Char('"'));
}
void BM_recolour_typing_10MB(benchmark::State &state)
{
    recolour(state, 10 * megabyte, false, Where::middle_tag, QLatin1Char('x'));
}
void BM_recolour_quote_10MB(benchmark::State &state)
{
    recolour(state, 10 * megabyte, false, Where::top, QLatin1Char('"'));
}
void BM_recolour_typing_100MB(benchmark::State &state)
{
    recolour(state, 100 * megabyte, false, Where::middle_tag, QLatin1Char('x'));
}
void BM_recolour_typing_1MB_line(benchmark::State &state)
{
    recolour(state, megabyte, true, Where::middle_tag, QLatin1Char('x'));
}
void BM_recolour_return_1MB_line(benchmark::State &state)
{
    recolour(state, megabyte, true, Where::middle_tag, QLatin1Char('\n'));
}
void BM_recolour_quote_1MB_line(benchmark::State &state)
{
    recolour(state, megabyte, true, Where::top, QLatin1Char('"'));
}

// Kilobytes of the process's memory: resident now, or at its peak since the
// peak was last reset.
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

// Opening a page as the open command does: its bytes decoded, the editor
// text replaced, and what the view shows coloured and painted. The memory
// figures are those of the first opening, in a fresh editor: run each open
// benchmark alone for them to mean what they say.
void open(benchmark::State &state, const QByteArray &bytes)
{
    double peak_per_byte = -1;
    double kept_per_byte = -1;
    for (auto _ : state) {
        auto editor = std::make_unique<Editor>();
        QCoreApplication::processEvents();
        reset_peak_memory();
        const qint64 before = memory_kb("VmRSS:");
        const auto start = std::chrono::steady_clock::now();

        {
            const std::optional<QString> text = decode_page(bytes);
            editor->pane().replace_all(*text);
        }
        editor->pane().viewport()->repaint();

        const auto stop = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
        if (peak_per_byte < 0) {
            peak_per_byte = double(memory_kb("VmHWM:") - before) * 1024 / double(bytes.size());
            QCoreApplication::processEvents();
            kept_per_byte = double(memory_kb("VmRSS:") - before) * 1024 / double(bytes.size());
        }
        editor.reset();
    }
    state.counters["peak_B_per_B"] = peak_per_byte;
    state.counters["kept_B_per_B"] = kept_per_byte;
}

void BM_open_10MB(benchmark::State &state)
{
    open(state, encode_page(page_of(10 * megabyte, false), u"\n"_s));
}
void BM_open_1MB_line(benchmark::State &state)
{
    open(state, encode_page(page_of(megabyte, true), u"\n"_s));
}
void BM_open_100MB(benchmark::State &state)
{
    open(state, encode_page(page_of(100 * megabyte, false), u"\n"_s));
}

// Qt's own share of opening: the same page put into a bare document with
// the plain-text layout, no editor, no colours.
void BM_document_10MB(benchmark::State &state)
{
    const QByteArray bytes = encode_page(bench::generated_page(10 * megabyte), u"\n"_s);
    double kept_per_byte = -1;
    for (auto _ : state) {
        auto document = std::make_unique<QTextDocument>();
        document->setDocumentLayout(new QPlainTextDocumentLayout(document.get()));
        const qint64 before = memory_kb("VmRSS:");
        const auto start = std::chrono::steady_clock::now();
        {
            const std::optional<QString> text = decode_page(bytes);
            QTextCursor(document.get()).insertText(*text);
        }
        const auto stop = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
        if (kept_per_byte < 0)
            kept_per_byte = double(memory_kb("VmRSS:") - before) * 1024 / double(bytes.size());
    }
    state.counters["kept_B_per_B"] = kept_per_byte;
}

// The text store alone, as the editor's own view will use it.

// A copy of `page` that nobody shares, as a page just read from a file is.
QString own_copy(const QString &page) { return QString(page.constData(), page.size()); }

// Where typing goes on in `page`: inside a tag in its middle.
qsizetype middle_tag(const QString &page)
{
    return page.indexOf(QStringLiteral("<div class="), page.size() / 2) + 4;
}

// One character typed after another in the middle of the page, each one
// put in the text and the line index brought up to date. The first one,
// which opens the gap there, is not timed.
template <typename Type> void typing(benchmark::State &state, const QString &page, Type type)
{
    qsizetype at = middle_tag(page);
    type(at++);
    for (auto _ : state)
        type(at++);
}

void BM_store_typing_10MB(benchmark::State &state)
{
    static const QString page = bench::generated_page(10 * megabyte);
    TextStore store;
    store.assign(own_copy(page));
    typing(state, page, [&store](qsizetype at) { store.replace(at, 0, u"x"); });
    state.counters["lines"] = double(store.line_count());
}

void BM_store_typing_1MB_line(benchmark::State &state)
{
    static const QString page
        = QString(bench::generated_page(megabyte)).replace(QLatin1Char('\n'), QLatin1Char(' '));
    TextStore store;
    store.assign(own_copy(page));
    typing(state, page, [&store](qsizetype at) { store.replace(at, 0, u"x"); });
    state.counters["lines"] = double(store.line_count());
}

// The same through the undo history, the keys joining one step.
void BM_history_typing_10MB(benchmark::State &state)
{
    static const QString page = bench::generated_page(10 * megabyte);
    TextStore store;
    store.assign(own_copy(page));
    UndoHistory history(store);
    typing(state, page, [&history](qsizetype at) { history.edit(at, 0, u"x", EditKind::typing); });
}

// The price of the gap: each character typed at the other end of the page
// from the last one, so that the whole text and every line start move.
void BM_store_far_edits_10MB(benchmark::State &state)
{
    static const QString page = bench::generated_page(10 * megabyte);
    TextStore store;
    store.assign(own_copy(page));
    bool top = false;
    for (auto _ : state) {
        store.replace(top ? 100 : store.size() - 100, 0, u"x");
        top = !top;
    }
}

// The line of offsets spread over the page, with an edit in its middle
// still to be carried to the lines after it.
void BM_store_line_of_10MB(benchmark::State &state)
{
    static const QString page = bench::generated_page(10 * megabyte);
    TextStore store;
    store.assign(own_copy(page));
    store.replace(middle_tag(page), 0, u"x");
    quint32 random = 1;
    for (auto _ : state) {
        random = random * 1664525u + 1013904223u;
        benchmark::DoNotOptimize(store.line_of(qsizetype(random % quint32(store.size()))));
    }
}

// A 10 MB page taken into a store and its first character typed, in a
// middle line: the time, and the memory that the store then holds, by its
// own count and by the process's (at the peak and after), per byte of the
// page's UTF-8. Run it alone for the process's figures to mean that.
void BM_store_open_10MB(benchmark::State &state)
{
    static const QString page = bench::generated_page(10 * megabyte);
    const double bytes = double(page.toUtf8().size());
    double held_per_byte = -1;
    double peak_per_byte = -1;
    double kept_per_byte = -1;
    for (auto _ : state) {
        reset_peak_memory();
        const qint64 before = memory_kb("VmRSS:");
        QString text = own_copy(page);
        auto store = std::make_unique<TextStore>();
        const auto start = std::chrono::steady_clock::now();
        store->assign(std::move(text));
        store->replace(middle_tag(page), 0, u"x");
        const auto stop = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
        if (kept_per_byte < 0) {
            held_per_byte = double(store->bytes_held()) / bytes;
            peak_per_byte = double(memory_kb("VmHWM:") - before) * 1024 / bytes;
            kept_per_byte = double(memory_kb("VmRSS:") - before) * 1024 / bytes;
        }
    }
    state.counters["held_B_per_B"] = held_per_byte;
    state.counters["peak_B_per_B"] = peak_per_byte;
    state.counters["kept_B_per_B"] = kept_per_byte;
}

} // namespace

BENCHMARK(BM_floor_1MB)->Name("floor/1MB");
BENCHMARK(BM_scan_template)->Name("scan/template");
BENCHMARK(BM_scan_1MB)->Name("scan/1MB");
BENCHMARK(BM_scan_10MB)->Name("scan/10MB");
BENCHMARK(BM_paint_view_1MB)->Name("paint/view/1MB")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_recolour_typing_1MB)
    ->Name("recolour/typing/1MB")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_recolour_quote_1MB)
    ->Name("recolour/quote/1MB")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_recolour_typing_10MB)
    ->Name("recolour/typing/10MB")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_recolour_quote_10MB)
    ->Name("recolour/quote/10MB")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_recolour_typing_100MB)
    ->Name("recolour/typing/100MB")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_recolour_typing_1MB_line)
    ->Name("recolour/typing/1MB-1line")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_recolour_return_1MB_line)
    ->Name("recolour/return/1MB-1line")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_recolour_quote_1MB_line)
    ->Name("recolour/quote/1MB-1line")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_document_10MB)
    ->Name("baseline/open/10MB")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_open_10MB)
    ->Name("open/10MB")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_open_1MB_line)
    ->Name("open/1MB-1line")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_open_100MB)
    ->Name("open/100MB")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_store_typing_10MB)->Name("store/typing/10MB");
BENCHMARK(BM_store_typing_1MB_line)->Name("store/typing/1MB-1line");
BENCHMARK(BM_history_typing_10MB)->Name("history/typing/10MB");
BENCHMARK(BM_store_far_edits_10MB)->Name("store/far-edits/10MB")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_store_line_of_10MB)->Name("store/line_of/10MB");
BENCHMARK(BM_store_open_10MB)
    ->Name("store/open/10MB")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

int main(int argc, char **argv)
{
    tune_memory_for_big_pages(); // as the program does
    // A real editor needs a display; without one named, draw offscreen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Every widget goes before the application does.
    editors().clear();
    return 0;
}
