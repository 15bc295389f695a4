// Timings of the colouring. Run by hand (never by ctest), in a Release build:
//   pagewright-bench --benchmark_filter='scan|recolour|baseline'

#include "baseline_colouring.h"
#include "generated_page.h"

#include "app/builder.h"
#include "content/page_template.h"
#include "editor/editor_pane.h"
#include "editor/highlight_scan.h"

#include <QApplication>
#include <QDir>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <memory>

using namespace pagewright;

namespace {

constexpr qsizetype megabyte = 1 << 20;

void scan(benchmark::State &state, const QString &text)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(scan_highlights(text));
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

// The whole application on a shown offscreen window, its editor holding the
// 1 MB page, coloured.
struct Editor
{
    QTemporaryDir dir; // the application reads and writes its settings here
    std::unique_ptr<QWidget> root;
    std::unique_ptr<ProfessionalHTMLBuilder> builder;

    Editor()
    {
        const QString old = QDir::currentPath();
        QDir::setCurrent(dir.path());
        root = std::make_unique<QWidget>();
        builder = std::make_unique<ProfessionalHTMLBuilder>(root.get());
        QDir::setCurrent(old);
        root->resize(1450, 950);
        root->show();
        pane().replace_all(bench::generated_page(megabyte));
        builder->highlight_syntax();
        QCoreApplication::processEvents();
    }
    EditorPane &pane() const { return *builder->text_area; }

    static Editor &instance()
    {
        static Editor editor;
        return editor;
    }
};

enum class Where { middle_tag, top };

// One timed step: a character typed where `where` says, with the view on it,
// then the colouring under test and a repaint of what the view shows. After
// each step the character is undone and the page coloured again, untimed.
void recolour(benchmark::State &state, Where where, QChar typed,
    const std::function<void(ProfessionalHTMLBuilder &)> &colour)
{
    Editor &editor = Editor::instance();
    EditorPane &pane = editor.pane();
    QTextDocument *document = pane.document();
    const QString text = pane.whole_text();
    const int position = where == Where::middle_tag
        ? int(text.indexOf(QStringLiteral("<div class="), text.size() / 2) + 4)
        : int(text.indexOf(QStringLiteral("<body>")) + 6);
    QTextCursor view(document);
    view.setPosition(position);
    pane.setTextCursor(view);
    pane.centerCursor();
    if (where == Where::top)
        pane.verticalScrollBar()->setValue(0);
    editor.builder->highlight_syntax();
    QCoreApplication::processEvents();

    for (auto _ : state) {
        QTextCursor cursor(document);
        cursor.setPosition(position);
        cursor.insertText(QString(typed));
        QCoreApplication::processEvents();

        const auto start = std::chrono::steady_clock::now();
        colour(*editor.builder);
        pane.viewport()->repaint();
        const auto stop = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());

        document->undo();
        editor.builder->highlight_syntax();
        QCoreApplication::processEvents();
    }
}

void highlight(ProfessionalHTMLBuilder &builder) { builder.highlight_syntax(); }

void straightforwardly(ProfessionalHTMLBuilder &builder)
{
    bench::recolour_straightforwardly(builder.text_area->document());
}

void BM_recolour_typing(benchmark::State &state)
{
    recolour(state, Where::middle_tag, QLatin1Char('x'), highlight);
}
void BM_recolour_quote(benchmark::State &state)
{
    recolour(state, Where::top, QLatin1Char('"'), highlight);
}
void BM_baseline_typing(benchmark::State &state)
{
    recolour(state, Where::middle_tag, QLatin1Char('x'), straightforwardly);
}
void BM_baseline_quote(benchmark::State &state)
{
    recolour(state, Where::top, QLatin1Char('"'), straightforwardly);
}

} // namespace

BENCHMARK(BM_scan_template)->Name("scan/template");
BENCHMARK(BM_scan_1MB)->Name("scan/1MB");
BENCHMARK(BM_scan_10MB)->Name("scan/10MB");
BENCHMARK(BM_recolour_typing)
    ->Name("recolour/typing/1MB")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_recolour_quote)
    ->Name("recolour/quote/1MB")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_baseline_typing)
    ->Name("baseline/typing/1MB")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_baseline_quote)
    ->Name("baseline/quote/1MB")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // A real editor needs a display; without one named, draw offscreen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
