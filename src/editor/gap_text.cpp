#include "editor/gap_text.h"

#include <algorithm>
#include <cstring>

namespace pagewright {

void GapText::assign(QString text)
{
    buffer_ = std::move(text);
    size_ = buffer_.size();
    gap_ = size_;
    gap_size_ = 0;
}

QString GapText::release()
{
    move_gap(size_);
    buffer_.truncate(size_);
    QString text = std::move(buffer_);
    buffer_ = QString();
    size_ = gap_ = gap_size_ = 0;
    return text;
}

TextView GapText::view() const
{
    TextView v;
    const auto *data = reinterpret_cast<const char16_t *>(buffer_.utf16());
    v.head = data;
    v.head_size = gap_;
    v.tail = data + gap_ + gap_size_;
    v.size = size_;
    return v;
}

void GapText::move_gap(qsizetype to)
{
    if (to == gap_)
        return;
    char16_t *data = reinterpret_cast<char16_t *>(buffer_.data());
    if (to < gap_)
        std::memmove(data + to + gap_size_, data + to, sizeof(char16_t) * (gap_ - to));
    else
        std::memmove(data + gap_, data + gap_ + gap_size_, sizeof(char16_t) * (to - gap_));
    gap_ = to;
}

void GapText::replace(qsizetype from, qsizetype removed, QStringView inserted)
{
    move_gap(from);
    gap_size_ += removed;
    size_ -= removed;
    const qsizetype count = inserted.size();
    if (count > gap_size_) {
        // Room for this insertion and a little more, so that typing does not
        // copy the text on every key.
        const qsizetype spare = std::max<qsizetype>(count, std::max<qsizetype>(4096, size_ / 64));
        const qsizetype after = size_ - gap_;
        // Grown in place by realloc, which moves a big (mapped) block by
        // remapping its pages: a big page is not held twice, even briefly.
        buffer_.reserve(size_ + spare);
        buffer_.resize(size_ + spare);
        char16_t *data = reinterpret_cast<char16_t *>(buffer_.data());
        std::memmove(data + gap_ + spare, data + gap_ + gap_size_, sizeof(char16_t) * after);
        gap_size_ = spare;
    }
    if (count == 0)
        return;
    char16_t *data = reinterpret_cast<char16_t *>(buffer_.data());
    std::memcpy(data + gap_, inserted.utf16(), sizeof(char16_t) * count);
    gap_ += count;
    gap_size_ -= count;
    size_ += count;
}

} // namespace pagewright
