#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace pagewright {

// The line end that page files are written with on this platform.
QString native_line_end();

// The text of a page file, or nothing when `bytes` are not valid UTF-8.
// A byte-order mark stays as the first character; LF, CR LF and a lone CR
// each become one line feed; every other character is kept as it is.
std::optional<QString> decode_page(const QByteArray &bytes);

// `text` as UTF-8 without a byte-order mark, each line feed written as
// `line_end`.
QByteArray encode_page(const QString &text, const QString &line_end = native_line_end());

} // namespace pagewright
