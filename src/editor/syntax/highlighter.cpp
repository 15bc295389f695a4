#include "syntax/highlighter.h"

#include <algorithm>

namespace pagewright {

namespace {

// How much of a new text is scanned per turn of the event loop: a few
// milliseconds.
constexpr qsizetype scan_slice = 1 << 20;

} // namespace

Highlighter::Highlighter(const TextStore &text)
    : text_(text)
{
    more_.setSingleShot(true);
    more_.setInterval(0);
    connect(&more_, &QTimer::timeout, this, [this] { scan_on(scanned_upto_ + scan_slice); });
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
    std::vector<TextRange> &out = changed ? *changed : local;
    const qsizetype shift = added - removed;
    const qsizetype upto = scanned_upto_;
    if (upto == length - shift) {
        scan_.rescan(text_.view(), from, from + added, shift, out);
        scanned_upto_ = length;
        return;
    }
    // The scan stops short of the end: what lies past it is scanned later.
    if (from >= upto)
        return;
    const qsizetype before = settled();
    if (from + removed > upto) {
        // The edit reaches past the scan's end, which comes back to it.
        scan_.rescan(text_.view(0, from), from, from, from - upto, out);
        scanned_upto_ = from;
    } else {
        scan_.rescan(text_.view(0, upto + shift), from, from + added, shift, out);
        scanned_upto_ = upto + shift;
    }
    if (settled() < before)
        out.push_back({ settled(), length });
    scan_later();
}

void Highlighter::scan_whole(std::vector<TextRange> *changed)
{
    const qsizetype length = text_.size();
    scanned_upto_ = std::min(length, scan_slice);
    scan_.scan(text_.view(0, scanned_upto_), length);
    scanned_ = true;
    if (changed)
        changed->push_back({ 0, length });
    scan_later();
}

void Highlighter::scan_on(qsizetype upto)
{
    upto = std::min(upto, text_.size());
    if (upto > scanned_upto_) {
        scan_.extend(text_.view(0, upto), scanned_upto_);
        scanned_upto_ = upto;
    }
    scan_later();
}

qsizetype Highlighter::settled() const
{
    return scanned_upto_ == text_.size() ? scanned_upto_ : scan_.settled_upto(scanned_upto_);
}

void Highlighter::scan_later()
{
    if (scanned_upto_ < text_.size())
        more_.start();
    else
        more_.stop();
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
    // Scanned at once as far as the colours asked for need it.
    while (settled() < to && scanned_upto_ < text_.size())
        scan_on(std::max(scanned_upto_, to) + scan_slice);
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
