// Page files: decoding never crashes, refuses exactly the invalid UTF-8, whose
// first bad byte is found where the valid part ends, and writing a decoded
// page back gives the same bytes, up to the line ends.
#include "files/page_file.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const auto text = pagewright::decode_page(bytes);
    const auto bad = pagewright::first_bad_byte(bytes);
    if (text.has_value() == bad.has_value())
        abort();
    if (!text) {
        if (!pagewright::decode_page(bytes.first(bad->offset)))
            abort();
        return 0;
    }

    QByteArray expected = bytes;
    expected.replace("\r\n", "\n");
    expected.replace('\r', '\n');
    if (pagewright::encode_page(*text, QStringLiteral("\n")) != expected)
        abort();

    QByteArray crlf = expected;
    crlf.replace("\n", "\r\n");
    if (pagewright::encode_page(*text, QStringLiteral("\r\n")) != crlf)
        abort();

    // Written with the line end it uses first, a page whose line ends are all
    // alike comes back byte for byte.
    const QString line_end = pagewright::first_line_end(bytes);
    QByteArray alike = expected;
    alike.replace("\n", line_end.toLatin1());
    if (!line_end.isEmpty() && pagewright::encode_page(*text, line_end) != alike)
        abort();
    return 0;
}
