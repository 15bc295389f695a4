#include "editor/highlighter.h"

#include "app/builder.h"

#include <QColor>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace pagewright {

namespace {

// The index of the first range of `list` that ends after `position`,
// searching forward from index `from`, which must not be past it. Blocks are
// walked in order, so the answer is usually close: the search takes growing
// steps before it halves.
size_t first_ending_after(const std::vector<TextRange> &list, size_t from, qsizetype position)
{
    size_t low = from;
    if (low == list.size() || list[low].end > position)
        return low;
    size_t step = 1;
    while (low + step < list.size() && list[low + step].end <= position) {
        low += step;
        step *= 2;
    }
    const size_t high = std::min(low + step, list.size());
    const auto begin = list.begin();
    return static_cast<size_t>(std::partition_point(begin + static_cast<qsizetype>(low) + 1,
                                   begin + static_cast<qsizetype>(high),
                                   [&](const TextRange &r) { return r.end <= position; })
        - begin);
}

} // namespace

Highlighter::Highlighter(QTextDocument *document)
    : document_(document)
{
    for (size_t i = 0; i < formats_.size(); ++i)
        formats_[i] = format_of(static_cast<HighlightClass>(i));
    edits_ = QObject::connect(document, &QTextDocument::contentsChange, document,
        [this](int position, int removed, int added) { note_edit(position, removed, added); });
}

Highlighter::~Highlighter() { QObject::disconnect(edits_); }

QTextCharFormat Highlighter::format_of(HighlightClass cls)
{
    static const char *const colours[] = { "#569cd6", "#9cdcfe", "#ce9178", "#6a9955" };
    QTextCharFormat format;
    format.setForeground(QColor(QLatin1String(colours[static_cast<int>(cls)])));
    return format;
}

void Highlighter::note_edit(int position, int removed, int added)
{
    const qsizetype from = position;
    if (!edited_) {
        edited_from_ = from;
        edited_to_ = from + added;
        edited_ = true;
    } else {
        // Where an offset of the earlier stretch lands after this edit.
        const auto moved = [&](qsizetype p) {
            if (p <= from)
                return p;
            if (p <= from + removed)
                return from + added;
            return p + added - removed;
        };
        edited_from_ = std::min(moved(edited_from_), from);
        edited_to_ = std::max(moved(edited_to_), from + added);
    }
    shift_ += added - removed;
}

// Brings the text and its scan up to date with the edits noted since the
// last run, and adds the stretches whose colours may have changed to the
// stale ones. Returns false when that cannot be done and the whole text must
// be read again.
bool Highlighter::catch_up_with_edits()
{
    if (!scanned_)
        return false;
    if (!edited_)
        return true;
    // The document may report a stretch a little wider than the edit, even
    // past its end; the text outside the edit is the same on both sides.
    const qsizetype length = document_->characterCount() - 1;
    const qsizetype from = std::min(edited_from_, length);
    const qsizetype to = std::min(edited_to_, length);
    const qsizetype old_to = to - shift_;
    if (text_.size() + shift_ != length || old_to < from || old_to > text_.size())
        return false;

    QTextCursor cursor(document_);
    cursor.setPosition(static_cast<int>(from));
    cursor.setPosition(static_cast<int>(to), QTextCursor::KeepAnchor);
    // The raw text of the stretch, block separators as U+2029 like toRawText().
    text_.replace(from, old_to - from, cursor.selectedText());

    scan_.rescan(text_, from, to, shift_, stale_);
    // The block that begins right after the edited stretch counts too: when a
    // block is split, its layout may stay with either part.
    unsure_ = { from, to + 1 };
    const auto at = std::partition_point(
        stale_.begin(), stale_.end(), [&](const TextRange &r) { return r.start < from; });
    stale_.insert(at, unsure_);
    return true;
}

void Highlighter::recolour()
{
    stale_.clear();
    if (!catch_up_with_edits()) {
        // Raw document offsets are offsets into the text read whole. That text
        // has line feeds where the raw text has block separators, and one more
        // line feed at its end; neither changes a match, because both
        // separators are plain non-word characters to every pattern and no
        // match ends on the final line feed.
        text_ = document_->toRawText();
        scan_.scan(text_);
        scanned_ = true;
        unsure_ = { 0, text_.size() + 1 };
        stale_.push_back(unsure_);
    }
    edited_ = false;
    shift_ = 0;

    // Changed blocks are marked dirty in stretches. One block alone is laid
    // out again at once; a longer stretch only drops its layouts, and the
    // view lays out again just the lines it paints. A stretch takes in a few
    // unchanged blocks rather than end: dropping a layout costs less than
    // marking each stretch.
    constexpr int most_unchanged_in_stretch = 16;
    int dirty_from = -1;
    int dirty_end = 0;
    int unchanged = 0; // blocks looked at and left alone since `dirty_end`
    const auto mark_dirty = [&] {
        if (dirty_from >= 0)
            document_->markContentsDirty(dirty_from, dirty_end - dirty_from);
        dirty_from = -1;
    };

    next_range_ = {};
    const qsizetype last_offset = text_.size();
    qsizetype looked_to = 0; // blocks that start before this were looked at
    QTextBlock block; // the block that starts at `looked_to`
    for (const TextRange &span : stale_) {
        const qsizetype first = std::min(std::max(span.start, looked_to), last_offset);
        const qsizetype last = std::min(std::max(span.start, span.end - 1), last_offset);
        if (last < looked_to)
            continue;
        int position = static_cast<int>(looked_to);
        if (!block.isValid() || first >= looked_to + block.length()) {
            block = document_->findBlock(static_cast<int>(first));
            position = block.position();
            unchanged = most_unchanged_in_stretch + 1; // blocks skipped unseen
        }
        for (; block.isValid() && position <= last;
             position = static_cast<int>(looked_to), block = block.next()) {
            looked_to = position + block.length();
            if (!recolour_block(block, position)) {
                ++unchanged;
                continue;
            }
            // setFormats() widens the document's pending change, so a stretch
            // is marked before a block beyond it changes.
            if (dirty_from >= 0 && unchanged > most_unchanged_in_stretch)
                mark_dirty();
            if (dirty_from < 0)
                dirty_from = position;
            dirty_end = static_cast<int>(looked_to);
            unchanged = 0;
        }
    }
    mark_dirty();
}

// Gives `block`, which starts at `position`, the formats of the ranges that
// meet its text, unless it carries them already. Returns whether it changed.
bool Highlighter::recolour_block(const QTextBlock &block, int position)
{
    const int length = block.length();
    const qsizetype text_end = position + length - 1; // the separator carries no colour
    // This block's share of each class's ranges, in block offsets.
    const auto lists = scan_.ranges().lists();
    for (size_t c = 0; c < lists.size(); ++c) {
        const std::vector<TextRange> &list = *lists[c];
        std::vector<TextRange> &pieces = pieces_[c];
        pieces.clear();
        size_t i = first_ending_after(list, next_range_[c], position);
        next_range_[c] = i;
        for (; i < list.size() && list[i].start < text_end; ++i) {
            const qsizetype start = std::max<qsizetype>(list[i].start, position);
            const qsizetype end = std::min(list[i].end, text_end);
            if (start >= end) // a range that only crosses an empty line
                continue;
            // Neighbours of one class, as in "<p><b>", draw as one range.
            if (!pieces.empty() && pieces.back().end == start - position)
                pieces.back().end = end - position;
            else
                pieces.push_back({ start - position, end - position });
        }
    }

    // Where ranges overlap, the layout draws the format that comes later in
    // its list, so the classes go in their order. A piece that one range of a
    // later class covers whole would not show and is left out. The list is
    // written over in place: its formats mostly stay the same.
    qsizetype count = 0;
    for (size_t c = 0; c < pieces_.size(); ++c) {
        std::array<size_t, 4> over {}; // per later class, its last piece starting at or before
        for (const TextRange &piece : pieces_[c]) {
            bool hidden = false;
            for (size_t later = c + 1; later < pieces_.size() && !hidden; ++later) {
                const std::vector<TextRange> &cover = pieces_[later];
                size_t &k = over[later];
                while (k + 1 < cover.size() && cover[k + 1].start <= piece.start)
                    ++k;
                hidden = k < cover.size() && cover[k].start <= piece.start
                    && cover[k].end >= piece.end;
            }
            if (hidden)
                continue;
            QTextLayout::FormatRange &r
                = count < wanted_.size() ? wanted_[count] : wanted_.emplace_back();
            r.start = static_cast<int>(piece.start);
            r.length = static_cast<int>(piece.end - piece.start);
            r.format = formats_[c];
            ++count;
        }
    }
    wanted_.resize(count);

    // A block outside the edits whose ranges changed needs no comparison:
    // it carries the colours of the last run, and those differ. A block left
    // without colours may have had none before either, such as an empty line
    // that a changed range crosses.
    QTextLayout *layout = block.layout();
    const bool edited = position < unsure_.end && position + length > unsure_.start;
    if ((edited || wanted_.isEmpty()) && layout->formats() == wanted_)
        return false;
    layout->setFormats(wanted_);

    // Keep the document's own copies, so that later comparisons of these
    // formats are pointer comparisons.
    if (std::find(shared_.cbegin(), shared_.cend(), false) != shared_.cend()) {
        const QList<QTextLayout::FormatRange> stored = layout->formats();
        for (const QTextLayout::FormatRange &r : stored) {
            for (size_t c = 0; c < formats_.size(); ++c) {
                if (!shared_[c] && r.format == formats_[c]) {
                    formats_[c] = r.format;
                    shared_[c] = true;
                }
            }
        }
    }
    return true;
}

void ProfessionalHTMLBuilder::highlight_syntax()
{
    if (highlighter_)
        highlighter_->recolour();
}

} // namespace pagewright
