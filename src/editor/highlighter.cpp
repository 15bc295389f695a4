#include "editor/highlighter.h"

#include <algorithm>

namespace pagewright {

Highlighter::Highlighter(const TextStore &text)
    : text_(text)
{
}

QColor Highlighter::colour_of(HighlightClass cls)
{
    static const QColor colours[] = { QColor(0x56, 0x9c, 0xd6), QColor(0x9c, 0xdc, 0xfe),
        QColor(0xce, 0x91, 0x78), QColor(0x6a, 0x99, 0x55) };
    return colours[static_cast<int>(cls)];
}

void Highlighter::edited(
    qsizetype from, qsizetype removed, qsizetype added, std::vector<TextRange> *changed)
{
    if (!pending_) {
        pending_from_ = from;
        pending_to_ = from + added;
        pending_ = true;
    } else {
        // Where an offset of the earlier stretch lands after this edit.
        const auto moved = [&](qsizetype p) {
            if (p <= from)
                return p;
            if (p <= from + removed)
                return from + added;
            return p + added - removed;
        };
        pending_from_ = std::min(moved(pending_from_), from);
        pending_to_ = std::max(moved(pending_to_), from + added);
    }
    shift_ += added - removed;
    if (changed)
        catch_up(changed);
}

void Highlighter::catch_up(std::vector<TextRange> *changed)
{
    const qsizetype length = text_.size();
    bool whole = !scanned_;
    if (scanned_ && pending_) {
        const qsizetype from = std::min(pending_from_, length);
        const qsizetype to = std::min(pending_to_, length);
        // A page loaded or reset is scanned whole: that costs less than
        // scanning it as an edit.
        whole = to - from > std::max<qsizetype>(length / 2, 1 << 16);
        if (!whole) {
            std::vector<TextRange> local;
            scan_.rescan(text_.view(), from, to, shift_, changed ? *changed : local);
        }
    }
    if (whole) {
        scan_.scan(text_.view());
        scanned_ = true;
        if (changed)
            changed->push_back({ 0, length });
    }
    pending_ = false;
    shift_ = 0;
}

void Highlighter::recolour()
{
    ++runs_;
    catch_up(nullptr);
}

void Highlighter::classes(qsizetype from, qsizetype to, std::vector<signed char> &out)
{
    if (!scanned_ || pending_)
        catch_up(nullptr);
    out.assign(std::size_t(std::max<qsizetype>(to - from, 0)), -1);
    for (int c = 0; c < 4; ++c) {
        pieces_.clear();
        scan_.pieces(static_cast<HighlightClass>(c), from, to, pieces_);
        for (const TextRange &r : pieces_)
            std::fill(out.begin() + (r.start - from), out.begin() + (r.end - from),
                static_cast<signed char>(c));
    }
}

} // namespace pagewright
