#include "text/text_store.h"

#include <QtGlobal>

#include <algorithm>
#include <cstring>
#include <limits>

namespace pagewright {

namespace {

// Calls `found(i)` for every line feed in `text`, i counted from its start.
template <typename Found> void for_each_line_feed(TextView text, Found &&found)
{
    for (qsizetype i = 0; i < text.head_size; ++i) {
        if (text.head[i] == u'\n')
            found(i);
    }
    for (qsizetype i = text.head_size; i < text.size; ++i) {
        if (text.tail[i - text.head_size] == u'\n')
            found(i);
    }
}

qsizetype line_feeds_in(TextView text)
{
    qsizetype count = 0;
    for_each_line_feed(text, [&count](qsizetype) { ++count; });
    return count;
}

// Spare entries to leave in the line index after it holds `lines`.
qsizetype spare_lines(qsizetype lines) { return std::max<qsizetype>(64, lines / 16); }

} // namespace

void LineStarts::assign(TextView text)
{
    const qsizetype count = line_feeds_in(text) + 1;
    std::vector<qsizetype> starts(std::size_t(count + spare_lines(count)), 0);
    std::size_t line = 1;
    for_each_line_feed(text, [&starts, &line](qsizetype i) { starts[line++] = i + 1; });
    body_.assign(std::move(starts), count);
    step_ = count - 1;
    delta_ = 0;
}

qsizetype LineStarts::line_of(qsizetype offset) const
{
    qsizetype low = 0;
    qsizetype high = count() - 1;
    while (low < high) {
        const qsizetype middle = low + (high - low + 1) / 2;
        if (start(middle) <= offset)
            low = middle;
        else
            high = middle - 1;
    }
    return low;
}

void LineStarts::move_step(qsizetype to)
{
    if (to == step_)
        return;
    if (delta_ == 0) {
        step_ = to;
    } else if (to > step_) {
        body_.add(step_ + 1, to + 1, delta_);
        step_ = to;
    } else if (step_ - to <= count() - 1 - step_) {
        // Back over the lines in between: they wait for the delta again.
        body_.add(to + 1, step_ + 1, -delta_);
        step_ = to;
    } else {
        // Fewer lines ahead than behind: settle them all and start afresh.
        body_.add(step_ + 1, count(), delta_);
        delta_ = 0;
        step_ = to;
    }
}

void LineStarts::remove_after(qsizetype line, qsizetype removed)
{
    if (removed == 0)
        return;
    move_step(line);
    body_.remove(line + 1, removed);
}

void LineStarts::shift_after(qsizetype line, qsizetype delta)
{
    if (delta == 0)
        return;
    move_step(line);
    delta_ += delta;
}

void LineStarts::insert_after(qsizetype line, qsizetype at, QStringView inserted)
{
    const qsizetype added = line_feeds_in(inserted);
    if (added == 0)
        return;
    move_step(line);
    // The new lines come after the step: they are stored without its delta.
    qsizetype *slot = body_.open(line + 1, added, spare_lines(count() + added));
    for_each_line_feed(inserted, [&](qsizetype i) { *slot++ = at + i + 1 - delta_; });
}

TextStore::TextStore()
    : gate_(std::make_shared<TextGate>())
{
    gate_->store_ = this;
}

TextStore::~TextStore()
{
    const std::lock_guard<std::mutex> lock(gate_->mutex_);
    gate_->store_ = nullptr;
    ++gate_->edits_;
}

bool TextGate::copy(quint64 edits, QString &out, const std::atomic<bool> *stop)
{
    // About half a millisecond of copying: what an edit may wait.
    constexpr qsizetype slice = 1 << 20;
    qsizetype size = 0;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (!store_ || edits_ != edits)
            return false;
        size = store_->size();
    }
    out = QString(size, Qt::Uninitialized);
    auto *to = reinterpret_cast<char16_t *>(out.data());
    for (qsizetype at = 0; at < size; at += slice) {
        if (stop && stop->load(std::memory_order_relaxed))
            return false;
        const std::lock_guard<std::mutex> lock(mutex_);
        if (!store_ || edits_ != edits)
            return false;
        store_->view().copy(at, std::min(size, at + slice), to + at);
    }
    return true;
}

void TextGate::note_edit(qsizetype from)
{
    ++edits_;
    lowest_edit_ = std::min(lowest_edit_, from);
}

bool TextGate::copy_following(QString &out, qsizetype spare, const std::atomic<bool> *stop)
{
    constexpr qsizetype slice = 1 << 20;
    qsizetype copied = 0;
    out.clear();
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (!store_)
            return false;
        lowest_edit_ = std::numeric_limits<qsizetype>::max();
        copied = store_->size();
    }
    // Reserved outside the lock, with room for some typing meanwhile.
    out.reserve(copied + copied / 64 + spare);
    copied = 0;
    for (;;) {
        if (stop && stop->load(std::memory_order_relaxed))
            return false;
        qsizetype size = 0;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            if (!store_)
                return false;
            // Whatever an edit since the last slice touched is copied again.
            copied = std::min(copied, lowest_edit_);
            lowest_edit_ = std::numeric_limits<qsizetype>::max();
            size = store_->size();
            const qsizetype end = std::min(size, copied + slice);
            out.resize(end);
            store_->view().copy(copied, end, reinterpret_cast<char16_t *>(out.data()) + copied);
            copied = end;
            if (copied == size)
                return true;
        }
    }
}

void TextStore::assign(QString text)
{
    const std::lock_guard<std::mutex> lock(gate_->mutex_);
    gate_->note_edit(0);
    text_.assign(std::move(text));
    lines_.assign(text_.view());
}

QString TextStore::release()
{
    const std::lock_guard<std::mutex> lock(gate_->mutex_);
    gate_->note_edit(0);
    QString text = text_.release();
    lines_.assign(TextView());
    return text;
}

void TextStore::replace(qsizetype from, qsizetype removed, QStringView inserted)
{
    Q_ASSERT(from >= 0 && from <= size());
    Q_ASSERT(removed >= 0 && removed <= size() - from);
    from = std::clamp<qsizetype>(from, 0, size());
    removed = std::clamp<qsizetype>(removed, 0, size() - from);
    if (removed == 0 && inserted.isEmpty())
        return;
    const std::lock_guard<std::mutex> lock(gate_->mutex_);
    gate_->note_edit(from);
    const qsizetype line = lines_.line_of(from);
    const qsizetype joined = line_feeds_in(view(from, removed));
    text_.replace(from, removed, inserted);
    lines_.remove_after(line, joined);
    lines_.shift_after(line, inserted.size() - removed);
    lines_.insert_after(line, from, inserted);
}

QStringView TextStore::flat_view() const
{
    {
        // The text stays the same: a copy under way goes on.
        const std::lock_guard<std::mutex> lock(gate_->mutex_);
        // Moving the gap changes no unit of the text, only where it lies.
        const_cast<GapText &>(text_).close_gap();
    }
    const TextView all = text_.view();
    return QStringView(all.head, all.size);
}

qsizetype TextStore::line_length(qsizetype line) const
{
    const qsizetype end = line + 1 < line_count() ? line_start(line + 1) - 1 : size();
    return end - line_start(line);
}

QString TextStore::text(qsizetype from, qsizetype length) const
{
    QString out(length, Qt::Uninitialized);
    view().copy(from, from + length, reinterpret_cast<char16_t *>(out.data()));
    return out;
}

TextView TextStore::view(qsizetype from, qsizetype length) const
{
    Q_ASSERT(from >= 0 && length >= 0 && from + length <= size());
    const TextView all = text_.view();
    // A stretch on one side of the gap reads as one flat piece.
    if (from + length <= all.head_size)
        return QStringView(all.head + from, length);
    if (from >= all.head_size)
        return QStringView(all.tail + (from - all.head_size), length);
    TextView part;
    part.head = all.head + from;
    part.head_size = all.head_size - from;
    part.tail = all.tail;
    part.size = length;
    return part;
}

std::size_t TextStore::bytes_held() const
{
    return static_cast<std::size_t>(text_.capacity()) * sizeof(char16_t) + lines_.bytes_held();
}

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
