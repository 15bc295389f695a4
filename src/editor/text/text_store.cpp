/*
 * Holds the page's text in a gap buffer with its line starts beside it, making every change under
 * the shared gate so that a worker's copy sees it. The constructor attaches the store to the gate
 * and the destructor detaches it, so a gate that outlives the store reports copies as failed.
 * replace updates the line starts from the old ones instead of recounting the text.
 */
#include "text/text_store.h"

#include <QtGlobal>

#include <algorithm>

namespace pagewright {

TextStore::TextStore()
    : gate_(std::make_shared<TextGate>())
{
    gate_->attach(this);
}

TextStore::~TextStore() { gate_->attach(nullptr); }

CountedText counted_text(QString text)
{
    CountedText counted;
    counted.lines.assign(TextView(text));
    counted.text = std::move(text);
    return counted;
}

void TextStore::assign(QString text)
{
    // Held from offset 0, so a copy_following under way starts over.
    const auto held = gate_->hold_for_edit();
    text_.assign(std::move(text));
    lines_.assign(text_.view());
}

void TextStore::assign(CountedText text)
{
    const auto held = gate_->hold_for_edit();
    text_.assign(std::move(text.text));
    lines_ = std::move(text.lines);
}

QString TextStore::release()
{
    const auto held = gate_->hold_for_edit();
    QString text = text_.release();
    lines_.assign(TextView());
    return text;
}

void TextStore::replace(qsizetype from, qsizetype removed, QStringView inserted)
{
    Q_ASSERT(from >= 0 && from <= size());
    Q_ASSERT(removed >= 0 && removed <= size() - from);
    // Clamped as well, for builds where Q_ASSERT does nothing.
    from = std::clamp<qsizetype>(from, 0, size());
    removed = std::clamp<qsizetype>(removed, 0, size() - from);
    // Returning before taking the gate leaves the edit count alone, so copies under way go on.
    if (removed == 0 && inserted.isEmpty())
        return;
    const auto held = gate_->hold_for_edit(from);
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
        const auto held = gate_->hold();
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
    return view().text(from, from + length);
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
    // The stretch straddles the gap: its head runs from `from` to the gap, and the rest is read
    // from the tail's start.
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

} // namespace pagewright
