#include "syntax/ranges_listing.h"

#include "syntax/highlight_scan.h"

#include <QStringDecoder>

#include <vector>

namespace pagewright {

std::optional<QByteArray> ranges_listing(QByteArrayView utf8)
{
    // Stateless, so that a sequence cut short at the end is an error too; a
    // leading byte-order mark is content like any other character.
    QStringDecoder decoder(QStringDecoder::Utf8,
        QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    const QString text = decoder.decode(utf8);
    if (decoder.hasError())
        return std::nullopt;

    // Code points before each UTF-16 offset; ranges never start or end
    // inside a surrogate pair.
    std::vector<qsizetype> code_points(static_cast<size_t>(text.size()) + 1);
    qsizetype count = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        code_points[static_cast<size_t>(i)] = count;
        if (!text[i].isLowSurrogate())
            ++count;
    }
    code_points.back() = count;

    const HighlightRanges ranges = scan_highlights(text);
    QByteArray out;
    const auto list = [&](const char *name, const std::vector<TextRange> &list) {
        for (const TextRange &r : list) {
            out += name;
            out += ' ';
            out += QByteArray::number(code_points[static_cast<size_t>(r.start)]);
            out += ' ';
            out += QByteArray::number(code_points[static_cast<size_t>(r.end)]);
            out += '\n';
        }
    };
    list("tag", ranges.tag);
    list("attr", ranges.attr);
    list("string", ranges.string);
    list("comment", ranges.comment);
    return out;
}

} // namespace pagewright
