// Recovery copies: decoding never crashes nor reads beyond the bytes given,
// the header read alone (as the start-up reads it) agrees with the whole
// copy, and a decoded copy written again decodes to the same copy.
#include "files/recovery_copy.h"

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>
#include <cstdlib>

using namespace pagewright;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView bytes(data, qsizetype(size));
    const auto header = decode_recovery_header(bytes, qint64(size));
    const auto copy = decode_recovery_copy(bytes);
    if (bool(header) != bool(copy))
        abort();
    // The file's size may say anything; the header must hold up to it.
    decode_recovery_header(bytes, qint64(size) * 3 + 1);
    decode_recovery_header(bytes, INT64_MAX);
    if (!copy)
        return 0;

    const auto prefix = decode_recovery_header(bytes.first(header->text_start), qint64(size));
    if (!prefix || prefix->units != header->units || prefix->written != header->written
        || prefix->saving_to != header->saving_to || copy->text.size() != header->units)
        abort();
    if (header->size
        && (header->size->characters > header->units || header->size->lines > header->units))
        abort();

    const auto again = decode_recovery_copy(encode_recovery_copy(*copy));
    if (!again || again->text != copy->text
        || again->written.toMSecsSinceEpoch() != copy->written.toMSecsSinceEpoch())
        abort();
    // A path that was not UTF-8 is read as the system reads its name; from
    // then on it stays the same.
    const auto third = decode_recovery_copy(encode_recovery_copy(*again));
    if (!third || third->saving_to != again->saving_to)
        abort();
    return 0;
}
