#include "files/page_file.h"

#include "files/file_io.h"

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
    advise_big_buffer(text.data(), qint64(bytes.size()) * qint64(sizeof(QChar)));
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

QByteArray encode_page(const QString &text, const QString &line_end)
{
    if (line_end == QLatin1String("\n"))
        return text.toUtf8();
    QString converted = text;
    converted.replace(QLatin1Char('\n'), line_end);
    return converted.toUtf8();
}

} // namespace pagewright
