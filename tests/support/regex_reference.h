#pragma once

#include "syntax/highlight_scan.h"

#include <QRegularExpression>
#include <QString>

#include <vector>

namespace pagewright::testing {

// Every match of `re` in `text`, left to right, shifted by `shift`.
inline std::vector<TextRange> regex_matches(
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

// The colouring patterns run the way a regular-expression engine runs them:
// the reference the scan is checked against, and the straightforward way the
// benchmarks compare it with.
inline HighlightRanges regex_scan(const QString &text)
{
    const auto options = QRegularExpression::UseUnicodePropertiesOption;
    static const QRegularExpression comment(
        QStringLiteral("<!--.*?-->"), options | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression tag(QStringLiteral("<[^>!]+>"), options);
    static const QRegularExpression attr(QStringLiteral("\\b\\w+(?==)"), options);
    static const QRegularExpression string(QStringLiteral("\"[^\"]*\""), options);

    HighlightRanges ranges;
    ranges.comment = regex_matches(comment, text);
    ranges.tag = regex_matches(tag, text);
    for (const TextRange &t : ranges.tag) {
        const auto found = regex_matches(attr, text.mid(t.start, t.end - t.start), t.start);
        ranges.attr.insert(ranges.attr.end(), found.begin(), found.end());
    }
    ranges.string = regex_matches(string, text);
    return ranges;
}

} // namespace pagewright::testing
