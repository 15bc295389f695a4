#include "baseline_colouring.h"

#include "editor/editor_pane.h"
#include "editor/highlighter.h"

#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <array>
#include <vector>

namespace pagewright::bench {

namespace {

std::vector<TextRange> matches(
    const QRegularExpression &re, const QString &text, qsizetype shift = 0)
{
    std::vector<TextRange> out;
    QRegularExpressionMatchIterator it = re.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out.push_back({ m.capturedStart() + shift, m.capturedEnd() + shift });
    }
    return out;
}

} // namespace

void recolour_straightforwardly(QTextDocument *document)
{
    const auto options = QRegularExpression::UseUnicodePropertiesOption;
    static const QRegularExpression comment(
        QStringLiteral("<!--.*?-->"), options | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression tag(QStringLiteral("<[^>!]+>"), options);
    static const QRegularExpression attr(QStringLiteral("\\b\\w+(?==)"), options);
    static const QRegularExpression string(QStringLiteral("\"[^\"]*\""), options);

    const QString text = whole_text_of(*document);
    std::array<std::vector<TextRange>, 4> by_class;
    by_class[0] = matches(tag, text);
    for (const TextRange &t : by_class[0]) {
        const auto found = matches(attr, text.mid(t.start, t.end - t.start), t.start);
        by_class[1].insert(by_class[1].end(), found.begin(), found.end());
    }
    by_class[2] = matches(string, text);
    by_class[3] = matches(comment, text);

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
                const qsizetype start = std::max(list[i].start, from);
                const qsizetype end = std::min(list[i].end, to);
                if (start < end)
                    ranges.append({ int(start - from), int(end - start), formats[c] });
            }
        }
        block.layout()->setFormats(ranges);
        document->markContentsDirty(int(from), block.length());
    }
}

} // namespace pagewright::bench
