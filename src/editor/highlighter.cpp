#include "editor/highlighter.h"

#include "app/builder.h"
#include "editor/editor_pane.h"

#include <QColor>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>

namespace pagewright {

Highlighter::Highlighter(QTextDocument *document)
    : document_(document)
{
    for (size_t i = 0; i < formats_.size(); ++i)
        formats_[i] = format_of(static_cast<HighlightClass>(i));
}

QTextCharFormat Highlighter::format_of(HighlightClass cls)
{
    static const char *const colours[] = {"#569cd6", "#9cdcfe", "#ce9178", "#6a9955"};
    QTextCharFormat format;
    format.setForeground(QColor(QLatin1String(colours[static_cast<int>(cls)])));
    return format;
}

void Highlighter::recolour()
{
    // Raw document positions are offsets into this text: a block separator
    // counts as one character, like the line feed that replaces it.
    const QString text = whole_text_of(*document_);
    const std::vector<ColourRun> runs = drawn_runs(scan_highlights(text), text.size());

    // Blocks that change are marked dirty in runs of neighbours. One block
    // alone is laid out again at once; a longer run only drops its layouts,
    // and the view lays out again just the lines it paints.
    int dirty_from = -1;
    int dirty_end = 0;
    const auto mark_dirty = [&] {
        if (dirty_from >= 0)
            document_->markContentsDirty(dirty_from, dirty_end - dirty_from);
        dirty_from = -1;
    };

    QList<QTextLayout::FormatRange> wanted;
    auto first_run = runs.cbegin();
    int position = 0;
    for (QTextBlock block = document_->begin(); block.isValid(); block = block.next()) {
        const int length = block.length();
        const int text_end = position + length - 1; // the separator carries no colour
        while (first_run != runs.cend() && first_run->end <= position)
            ++first_run;

        // Each run that meets this block's text, cut to it, in block offsets.
        const auto for_each_piece = [&](auto &&visit) {
            for (auto run = first_run; run != runs.cend() && run->start < text_end; ++run) {
                const int start = static_cast<int>(std::max<qsizetype>(run->start, position));
                const int end = static_cast<int>(std::min<qsizetype>(run->end, text_end));
                if (end <= start) // a run that only crosses an empty line
                    continue;
                if (!visit(start - position, end - start, formats_[static_cast<size_t>(run->cls)]))
                    return false;
            }
            return true;
        };

        QTextLayout *layout = block.layout();
        const QList<QTextLayout::FormatRange> carried = layout->formats();
        qsizetype matched = 0;
        const bool same = for_each_piece([&](int start, int piece_length, const QTextCharFormat &f) {
            if (matched == carried.size())
                return false;
            const QTextLayout::FormatRange &c = carried[matched++];
            return c.start == start && c.length == piece_length && c.format == f;
        }) && matched == carried.size();

        if (same) {
            mark_dirty();
        } else {
            wanted.clear();
            for_each_piece([&](int start, int piece_length, const QTextCharFormat &f) {
                wanted.append({start, piece_length, f});
                return true;
            });
            layout->setFormats(wanted);
            // Keep the document's own copies, so the next comparison of these
            // formats is a pointer comparison.
            const QList<QTextLayout::FormatRange> stored = layout->formats();
            for (const QTextLayout::FormatRange &r : stored) {
                for (QTextCharFormat &f : formats_) {
                    if (r.format == f) {
                        f = r.format;
                        break;
                    }
                }
            }
            if (dirty_from < 0)
                dirty_from = position;
            dirty_end = position + length;
        }
        position += length;
    }
    mark_dirty();
}

void ProfessionalHTMLBuilder::highlight_syntax()
{
    if (highlighter_)
        highlighter_->recolour();
}

} // namespace pagewright
