#include "baseline_colouring.h"

#include "editor/editor_pane.h"
#include "editor/highlighter.h"
#include "regex_reference.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <array>
#include <vector>

namespace pagewright::bench {

void recolour_straightforwardly(QTextDocument *document)
{
    const QString text = whole_text_of(*document);
    HighlightRanges found = testing::regex_scan(text);
    std::array<std::vector<TextRange>, 4> by_class { std::move(found.tag), std::move(found.attr),
        std::move(found.string), std::move(found.comment) };

    std::array<QTextCharFormat, 4> formats;
    std::array<size_t, 4> next {};
    for (size_t c = 0; c < 4; ++c)
        formats[c] = Highlighter::format_of(static_cast<HighlightClass>(c));

    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        const qsizetype from = block.position();
        const qsizetype to = from + block.length() - 1;
        QList<QTextLayout::FormatRange> ranges;
        // Later classes are added later, so they are drawn over earlier ones.
        for (size_t c = 0; c < 4; ++c) {
            const std::vector<TextRange> &list = by_class[c];
            while (next[c] < list.size() && list[next[c]].end <= from)
                ++next[c];
            for (size_t i = next[c]; i < list.size() && list[i].start < to; ++i) {
                const qsizetype start = std::max<qsizetype>(list[i].start, from);
                const qsizetype end = std::min<qsizetype>(list[i].end, to);
                if (start < end)
                    ranges.append({ int(start - from), int(end - start), formats[c] });
            }
        }
        block.layout()->setFormats(ranges);
    }
    // The whole text changed colours: one mark, as a highlighter that
    // recolours everything would make.
    document->markContentsDirty(0, document->characterCount());
}

} // namespace pagewright::bench
