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

// A character that the editor's document cannot hold: it uses U+2029 to end
// its blocks and U+FDD0 and U+FDD1 to mark frames, and reads each of them in a
// text as a line break.
struct UnkeepableCharacter
{
    char16_t code;
    int count;
    int first_line; // counted from 1 by the text's line feeds
};

// The characters of `text` that the editor cannot keep, in the order U+2029,
// U+FDD0, U+FDD1, each with how often it occurs and the line it first occurs on.
std::vector<UnkeepableCharacter> unkeepable_characters(const QString &text);

} // namespace pagewright
