#include "syntax/highlighter.h"

#include <algorithm>

namespace pagewright {

Highlighter::Highlighter(const TextStore &text)
    : text_(text)
{
}

Highlighter::Highlighter(const Document &document)
    : Highlighter(document.store())
{
    // Before the views, which ask for the colours as they repaint.
    document.watch(WatchOrder::state, this, [this](const TextChange &change) {
        std::vector<TextRange> changed;
        edited(change.from, change.removed, change.added, &changed);
        for (const TextRange &r : changed)
            emit recoloured(r.start, r.end);
    });
}

void Highlighter::edited(
    qsizetype from, qsizetype removed, qsizetype added, std::vector<TextRange> *changed)
{
    const qsizetype length = text_.size();
    // A page loaded, reset or mostly taken away is scanned whole: that costs
    // less than scanning it as an edit, which would also hold a copy of the
    // ranges of all it took away.
    const qsizetype big = std::max<qsizetype>(length / 2, 1 << 16);
    if (!scanned_ || added > big || removed > big) {
        scan_whole(changed);
        return;
    }
    std::vector<TextRange> local;
    scan_.rescan(text_.view(), from, from + added, added - removed, changed ? *changed : local);
}

void Highlighter::scan_whole(std::vector<TextRange> *changed)
{
    scan_.scan(text_.view());
    scanned_ = true;
    if (changed)
        changed->push_back({ 0, text_.size() });
}

void Highlighter::recolour()
{
    std::vector<TextRange> changed;
    scan_whole(&changed);
    for (const TextRange &r : changed)
        emit recoloured(r.start, r.end);
}

void Highlighter::classes(qsizetype from, qsizetype to, std::vector<signed char> &out)
{
    if (!scanned_)
        scan_whole(nullptr);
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
