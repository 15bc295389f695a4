// The colouring: the scan's ranges are sorted, disjoint and inside the text,
// and the highlighter that follows an edit gives exactly the classes that
// colouring the edited text from scratch gives.
#include "syntax/highlight_scan.h"
#include "syntax/highlighter.h"

#include "text/text_store.h"

#include <QCoreApplication>

#include <cstdint>
#include <cstdlib>
#include <utility>

namespace {

// Bytes below 0x80 stand for themselves; the others pick characters the
// patterns care about beyond ASCII.
QString text_from(const uint8_t *data, size_t size)
{
    static const char32_t extra[] = {
        U'\u00e9',
        U'\u0416',
        U'\u4e2d',
        U'\u0663',
        U'\u00a0',
        U'\u2028',
        U'\u0301',
        U'\U00010400',
        U'\U0001D7CE',
        U'\U0001F600',
        U'\uFEFF',
        U'\u00b2',
    };
    QString text;
    for (size_t i = 0; i < size; ++i) {
        const uint8_t b = data[i];
        if (b < 0x80) {
            text += QChar(b);
        } else if (b >= 0xf0) {
            text += QChar(0xd800 + (b & 0x0f)); // a lone surrogate
        } else {
            const char32_t c = extra[b % (sizeof extra / sizeof extra[0])];
            text += QString::fromUcs4(&c, 1);
        }
    }
    return text;
}

void check_ranges(const std::vector<pagewright::TextRange> &ranges, qsizetype length)
{
    qsizetype last_end = 0;
    for (const auto &r : ranges) {
        if (r.start < last_end || r.end <= r.start || r.end > length)
            abort();
        last_end = r.end;
    }
}

std::vector<signed char> classes_of(pagewright::Highlighter &highlighter, qsizetype length)
{
    std::vector<signed char> classes;
    highlighter.classes(0, length, classes);
    return classes;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 4)
        return 0;
    // Four bytes say where the edit goes, how much it removes and how much of
    // the rest of the input it inserts.
    const uint8_t where = data[0], removed = data[1], inserted = data[2], split = data[3];
    data += 4;
    size -= 4;
    const size_t cut = size ? split % (size + 1) : 0;
    const QString before = text_from(data, size - cut);
    const QString insertion = text_from(data + size - cut, cut).left(inserted);

    const auto ranges = pagewright::scan_highlights(before);
    check_ranges(ranges.tag, before.size());
    check_ranges(ranges.attr, before.size());
    check_ranges(ranges.string, before.size());
    check_ranges(ranges.comment, before.size());

    pagewright::TextStore edited;
    edited.assign(before);
    pagewright::Highlighter highlighter(edited);
    highlighter.recolour();

    const qsizetype length = edited.size();
    const qsizetype position = length ? where % (length + 1) : 0;
    const qsizetype gone = std::min<qsizetype>(length - position, removed);
    edited.replace(position, gone, insertion);
    // Reported as the pane reports it, the changed stretches asked for.
    std::vector<pagewright::TextRange> changed;
    highlighter.edited(position, gone, insertion.size(), &changed);
    for (const pagewright::TextRange &r : changed) {
        if (r.start < 0 || r.end < r.start || r.end > edited.size())
            abort();
    }

    pagewright::TextStore fresh;
    fresh.assign(edited.text());
    pagewright::Highlighter from_scratch(fresh);
    from_scratch.recolour();

    if (classes_of(highlighter, edited.size()) != classes_of(from_scratch, fresh.size()))
        abort();
    return 0;
}
