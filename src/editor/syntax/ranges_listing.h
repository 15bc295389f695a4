#pragma once

// The colour ranges of a file's bytes as text, for checking the scan from
// outside the program.

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

namespace pagewright {

// What `pagewright-ranges` prints for a file's bytes: the scan of exactly that
// text, one line "CLASS START END" a range, the classes in the order tag,
// attr, string, comment, each ascending, with offsets counted in Unicode code
// points. Nothing when the bytes are not valid UTF-8.
std::optional<QByteArray> ranges_listing(QByteArrayView utf8);

} // namespace pagewright
