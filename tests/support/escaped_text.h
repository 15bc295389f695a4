#pragma once

#include <QString>

namespace pagewright::testing {

// `text` with every character outside printable ASCII written as \uXXXX, so
// that a failing test's message shows line feeds, separators and surrogates.
inline QString escaped(const QString &text)
{
    QString out;
    for (const QChar c : text) {
        if (c.unicode() >= 0x20 && c.unicode() < 0x7f)
            out += c;
        else
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
    }
    return out;
}

} // namespace pagewright::testing
