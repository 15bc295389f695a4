/*
 * Holds the page's units in a gap buffer and reads them in place, as the stretches before and
 * after the gap.
 */
#include "text/gap_text.h"

#include <algorithm>
#include <cstring>

namespace pagewright {

QString TextView::text(Offset from, Offset to) const
{
    // Left uninitialized because copy() fills every unit of it.
    QString out(to - from, Qt::Uninitialized);
    copy(from, to, reinterpret_cast<char16_t *>(out.data()));
    return out;
}

void TextView::copy(Offset from, Offset to, char16_t *into) const
{
    // The part before the gap comes from head, and whatever remains comes from tail, offset by
    // head_size.
    if (from < head_size) {
        const Offset end = std::min(to, head_size);
        std::memcpy(into, head + from, std::size_t(end - from) * sizeof(char16_t));
        into += end - from;
        from = end;
    }
    if (from < to)
        std::memcpy(into, tail + (from - head_size), std::size_t(to - from) * sizeof(char16_t));
}

void GapText::assign(QString text)
{
    const qsizetype size = text.size();
    units_.assign(std::move(text), size);
}

TextView GapText::view() const
{
    TextView v;
    v.head = units_.head();
    v.head_size = units_.head_size();
    v.tail = units_.tail();
    v.size = units_.size();
    return v;
}

void GapText::replace(qsizetype from, qsizetype removed, QStringView inserted)
{
    units_.remove(from, removed);
    // Room for a little more than this insertion, so that typing does not
    // copy the text on every key.
    const qsizetype count = inserted.size();
    // Spare room is used only when the gap is too small. For a text of 1,000,000 units, typing 10
    // gives max(4096, 15625) − 10 = 15615, while pasting 5000 into a small text gives none.
    const qsizetype spare = std::max<qsizetype>(0, std::max<qsizetype>(4096, size() / 64) - count);
    units_.insert(from, inserted.utf16(), count, spare);
}

} // namespace pagewright
