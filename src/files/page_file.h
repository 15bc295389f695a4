#pragma once

// A page file's bytes and its text: decoding, encoding and line ends.

#include <QByteArray>
#include <QByteArrayView>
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

// Where the bytes of a page stop being UTF-8.
struct BadByte
{
    qsizetype offset = 0; // from the start of the bytes
    qsizetype line = 1; // counted from 1; LF, CR LF and a lone CR each end a line
    qsizetype column = 1; // the characters before it on its line, plus one
    unsigned char byte = 0;
};

// The first byte of `bytes` that does not begin a well-formed UTF-8 sequence
// (the lead byte of a sequence cut short, overlong, a surrogate or beyond
// U+10FFFF counts as that byte), or nothing when every byte is in one.
// decode_page() refuses exactly the bytes for which this finds one.
std::optional<BadByte> first_bad_byte(QByteArrayView bytes);

// The first line end that `bytes` hold: "\n", "\r\n" or "\r"; empty when
// they hold none.
QString first_line_end(QByteArrayView bytes);

// Where a text holds a character that UTF-8 cannot encode: half of a
// surrogate pair on its own.
struct LoneSurrogate
{
    qsizetype offset = 0; // in UTF-16 units
    qsizetype line = 1; // counted from 1
    qsizetype column = 1; // the characters before it on its line, plus one
};

// The first lone surrogate of `text`, or nothing when UTF-8 can hold it all.
std::optional<LoneSurrogate> first_lone_surrogate(QStringView text);

// `text` as UTF-8 without a byte-order mark, each line feed written as
// `line_end`.
QByteArray encode_page(const QString &text, const QString &line_end = native_line_end());

} // namespace pagewright
