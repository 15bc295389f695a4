#include "files/page_file.h"

#include "files/file_io.h"
#include "memory/huge_pages.h"

#include <QStringDecoder>

#include <algorithm>

namespace pagewright {

QString native_line_end()
{
#ifdef Q_OS_WIN
    return QStringLiteral("\r\n");
#else
    return QStringLiteral("\n");
#endif
}

std::optional<QString> decode_page(const QByteArray &bytes)
{
    // Stateless so that a sequence cut short at the end counts as an error
    // rather than waiting for bytes that never come.
    QStringDecoder decoder(QStringConverter::Utf8,
        QStringConverter::Flag::ConvertInitialBom | QStringConverter::Flag::Stateless);
    // Never more units than bytes; the buffer is advised before it is filled.
    QString text(bytes.size(), Qt::Uninitialized);
    advise_huge_pages(text.data(), qint64(bytes.size()) * qint64(sizeof(QChar)));
    const QChar *end = decoder.appendToBuffer(text.data(), bytes);
    text.truncate(end - text.constData());
    if (decoder.hasError())
        return std::nullopt;
    // Most pages hold no carriage return: one look spares two passes.
    if (text.contains(QLatin1Char('\r'))) {
        text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    }
    return text;
}

namespace {

// The length of the well-formed UTF-8 sequence at the start of `rest`, or 0
// when none starts there. The ranges of the second byte keep out overlong
// forms, surrogates and everything beyond U+10FFFF.
qsizetype sequence_length(QByteArrayView rest)
{
    const auto at = [&](qsizetype i) { return i < rest.size() ? uchar(rest[i]) : 0u; };
    const auto continues = [&](qsizetype i) { return (at(i) & 0xC0) == 0x80; };
    const uchar lead = uchar(rest[0]);
    if (lead < 0x80)
        return 1;
    if (lead < 0xC2)
        return 0;
    if (lead < 0xE0)
        return continues(1) ? 2 : 0;
    if (lead < 0xF0) {
        const uchar low = lead == 0xE0 ? 0xA0 : 0x80;
        const uchar high = lead == 0xED ? 0x9F : 0xBF;
        return at(1) >= low && at(1) <= high && continues(2) ? 3 : 0;
    }
    if (lead < 0xF5) {
        const uchar low = lead == 0xF0 ? 0x90 : 0x80;
        const uchar high = lead == 0xF4 ? 0x8F : 0xBF;
        return at(1) >= low && at(1) <= high && continues(2) && continues(3) ? 4 : 0;
    }
    return 0;
}

} // namespace

std::optional<BadByte> first_bad_byte(QByteArrayView bytes)
{
    BadByte place;
    qsizetype i = 0;
    while (i < bytes.size()) {
        const qsizetype length = sequence_length(bytes.sliced(i));
        if (length == 0) {
            place.offset = i;
            place.byte = uchar(bytes[i]);
            return place;
        }
        const char c = bytes[i];
        if (c == '\n' || (c == '\r' && (i + 1 == bytes.size() || bytes[i + 1] != '\n'))) {
            ++place.line;
            place.column = 1;
        } else if (c != '\r') {
            ++place.column;
        }
        i += length;
    }
    return std::nullopt;
}

QString first_line_end(QByteArrayView bytes)
{
    const qsizetype feed = bytes.indexOf('\n');
    const qsizetype ret = (feed < 0 ? bytes : bytes.first(feed)).indexOf('\r');
    if (ret < 0)
        return feed < 0 ? QString() : QStringLiteral("\n");
    return ret + 1 == feed ? QStringLiteral("\r\n") : QStringLiteral("\r");
}

std::optional<LoneSurrogate> first_lone_surrogate(QStringView text)
{
    LoneSurrogate at;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (c == u'\n') {
            ++at.line;
            at.column = 1;
            continue;
        }
        if (QChar::isHighSurrogate(c) && i + 1 < n
            && QChar::isLowSurrogate(text[i + 1].unicode())) {
            ++i;
        } else if (QChar::isSurrogate(c)) {
            at.offset = i;
            return at;
        }
        ++at.column;
    }
    return std::nullopt;
}

QByteArray encode_page(const QString &text, const QString &line_end)
{
    if (line_end == QLatin1String("\n"))
        return text.toUtf8();
    QString converted = text;
    converted.replace(QLatin1Char('\n'), line_end);
    return converted.toUtf8();
}

} // namespace pagewright
