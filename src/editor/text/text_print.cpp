#include "text/text_print.h"

namespace pagewright {

TextPrint print_of(const TextView &text)
{
    // Two lanes of multiply and shift over four units at a time; a word cut
    // by the gap is finished with the units after it.
    quint64 a = 0x9e3779b97f4a7c15ull;
    quint64 b = 0xc2b2ae3d27d4eb4full;
    const auto mix = [&](quint64 w) {
        a = (a ^ w) * 0xff51afd7ed558ccdull;
        a ^= a >> 32;
        b = (b + w) * 0xc4ceb9fe1a85ec53ull;
        b ^= b >> 29;
    };
    quint64 word = 0;
    int filled = 0;
    const auto feed = [&](const char16_t *p, qsizetype n) {
        qsizetype i = 0;
        for (; filled != 0 && i < n; ++i) {
            word |= quint64(p[i]) << (16 * filled);
            if (++filled == 4) {
                mix(word);
                word = 0;
                filled = 0;
            }
        }
        for (; i + 4 <= n; i += 4)
            mix(quint64(p[i]) | quint64(p[i + 1]) << 16 | quint64(p[i + 2]) << 32
                | quint64(p[i + 3]) << 48);
        for (; i < n; ++i) {
            word |= quint64(p[i]) << (16 * filled);
            ++filled;
        }
    };
    feed(text.head, text.head_size);
    feed(text.tail, text.size - text.head_size);
    if (filled != 0)
        mix(word);
    mix(quint64(text.size));
    return { text.size, a, b };
}

} // namespace pagewright
