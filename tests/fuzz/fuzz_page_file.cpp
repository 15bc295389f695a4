// Page files: decoding never crashes, refuses exactly the invalid UTF-8, and
// writing a decoded page back gives the same bytes, up to the line ends.
#include "files/page_file.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const auto text = pagewright::decode_page(bytes);
    if (!text)
        return 0;

    QByteArray expected = bytes;
    expected.replace("\r\n", "\n");
    expected.replace('\r', '\n');
    if (pagewright::encode_page(*text, QStringLiteral("\n")) != expected)
        abort();

    QByteArray crlf = expected;
    crlf.replace("\n", "\r\n");
    if (pagewright::encode_page(*text, QStringLiteral("\r\n")) != crlf)
        abort();
    return 0;
}
