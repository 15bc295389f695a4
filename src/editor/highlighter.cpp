#include "editor/highlighter.h"

#include <QColor>
#include <QElapsedTimer>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimerEvent>

#include <algorithm>

namespace pagewright {

namespace {

// The mark of a block whose layout the highlighter has given colours. Qt
// keeps a block's user data with its layout, and frees both together: when
// an edit joins two lines, the joined line keeps the first line's layout and
// data, though it takes the second line's user state. So a block without the
// mark carries none of the highlighter's colours, whatever its state says.
class ColouredMark : public QTextBlockUserData
{
};

bool has_mark(const QTextBlock &block) { return block.userData() != nullptr; }

// Blocks just outside the view that get their colours with it, so that a
// line scrolled in does not wait for a paint.
constexpr int shown_margin = 10;

// How long one idle slice may take, in nanoseconds: a key pressed during it
// waits no longer than that.
constexpr qint64 slice_time = 1000000;

} // namespace

ColouringLayout::ColouringLayout(QTextDocument *document)
    : QPlainTextDocumentLayout(document)
{
}

void ColouringLayout::documentChanged(int from, int removed, int added)
{
    Q_UNUSED(removed);
    if (colours_only_)
        return;
    // Qt counts the removed characters as if they still followed the change,
    // and so lays out and repaints the blocks after it as well. What changed
    // is the stretch [from, from + added); a deletion changed its own block.
    QPlainTextDocumentLayout::documentChanged(from, 0, std::max(added, 1));
    // Only an edit of the text changes colours; a stretch marked dirty for
    // any other reason is laid out and nothing more.
    if (highlighter_ && highlighter_->edited_)
        highlighter_->document_changed();
}

Highlighter::Highlighter(QTextDocument *document)
    : document_(document)
{
    for (size_t i = 0; i < formats_.size(); ++i)
        formats_[i] = format_of(static_cast<HighlightClass>(i));
    edits_ = QObject::connect(document, &QTextDocument::contentsChange, this,
        [this](int position, int removed, int added) { note_edit(position, removed, added); });
    layout_ = qobject_cast<ColouringLayout *>(document->documentLayout());
    if (layout_)
        layout_->highlighter_ = this;
}

Highlighter::~Highlighter()
{
    QObject::disconnect(edits_);
    if (layout_)
        layout_->highlighter_ = nullptr;
}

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
// last catch-up, and adds the stretches whose colours may have changed to
// the pending ones.
void Highlighter::catch_up_with_edits()
{
    const qsizetype length = document_->characterCount() - 1;
    bool whole = !scanned_;
    if (scanned_ && edited_) {
        // The document may report a stretch a little wider than the edit,
        // even past its end; the text outside the edit is the same on both
        // sides.
        const qsizetype from = std::min(edited_from_, length);
        const qsizetype to = std::min(edited_to_, length);
        const qsizetype old_to = to - shift_;
        // A page loaded or reset is read whole: that costs less than
        // reading it as an edit.
        whole = text_.size() + shift_ != length || old_to < from || old_to > text_.size()
            || to - from > std::max<qsizetype>(length / 2, 1 << 16);
        if (!whole) {
            QTextCursor cursor(document_);
            cursor.setPosition(static_cast<int>(from));
            cursor.setPosition(static_cast<int>(to), QTextCursor::KeepAnchor);
            // The raw text of the stretch, block separators as U+2029 like
            // toRawText().
            text_.replace(from, old_to - from, cursor.selectedText());
            changed_.clear();
            scan_.rescan(text_.view(), from, to, shift_, changed_);

            // The pending stretches move with the text.
            std::vector<TextRange> moved;
            moved.reserve(pending_.size());
            for (const TextRange &r : pending_) {
                const qsizetype start = r.start < from ? r.start
                    : r.start < old_to                 ? from
                                                       : r.start + shift_;
                const qsizetype end = r.end <= from ? r.end : r.end <= old_to ? to : r.end + shift_;
                if (start < end)
                    moved.push_back({ start, end });
            }
            pending_.clear();
            for (const TextRange &r : moved)
                add_pending(r);
            // The block that begins right after the edited stretch counts
            // too: when a block is split, its layout may stay with either part.
            add_pending({ from, to + 1 });
            for (const TextRange &r : changed_)
                add_pending(r);
        }
    }
    if (whole) {
        // Raw document offsets are offsets into the text read whole. That text
        // has line feeds where the raw text has block separators, and one more
        // line feed at its end; neither changes a match, because both
        // separators are plain non-word characters to every pattern and no
        // match ends on the final line feed.
        text_.assign(document_->toRawText());
        scan_.scan(text_.view());
        scanned_ = true;
        pending_.assign(1, { 0, length + 1 });
    }
    edited_ = false;
    shift_ = 0;
}

void Highlighter::add_pending(const TextRange &stretch)
{
    if (stretch.start >= stretch.end)
        return;
    // The stretches that overlap or touch this one join it.
    const auto first = std::partition_point(pending_.begin(), pending_.end(),
        [&](const TextRange &r) { return r.end < stretch.start; });
    auto last = first;
    TextRange joined = stretch;
    for (; last != pending_.end() && last->start <= stretch.end; ++last) {
        joined.start = std::min(joined.start, last->start);
        joined.end = std::max(joined.end, last->end);
    }
    const auto at = pending_.erase(first, last);
    pending_.insert(at, joined);
}

void Highlighter::remove_pending(qsizetype from, qsizetype to)
{
    auto it = std::partition_point(
        pending_.begin(), pending_.end(), [&](const TextRange &r) { return r.end <= from; });
    while (it != pending_.end() && it->start < to) {
        if (it->start < from && it->end > to) {
            // The stretch goes on at both sides.
            const TextRange after { to, it->end };
            it->end = from;
            pending_.insert(it + 1, after);
            return;
        }
        if (it->start < from) {
            it->end = from;
            ++it;
        } else if (it->end > to) {
            it->start = to;
            return;
        } else {
            it = pending_.erase(it);
        }
    }
}

bool Highlighter::is_pending(qsizetype from, qsizetype to) const
{
    const auto it = std::partition_point(
        pending_.begin(), pending_.end(), [&](const TextRange &r) { return r.end <= from; });
    return it != pending_.end() && it->start < to;
}

std::pair<int, int> Highlighter::shown_blocks() const
{
    const int count = document_->blockCount();
    if (!shown_ || count <= whole_document_limit_)
        return { 0, count - 1 };
    const auto [first, last] = shown_();
    return { std::clamp(first - shown_margin, 0, count - 1),
        std::clamp(last + shown_margin, 0, count - 1) };
}

void Highlighter::recolour()
{
    ++runs_;
    catch_up_with_edits();
    colour_shown();
    schedule();
}

QString Highlighter::whole_text()
{
    catch_up_with_edits();
    schedule();
    const TextView view = text_.view();
    // The same buffer each time, once whoever took the last text has let it
    // go: fresh memory for a big page costs more in page faults than the copy.
    if (!whole_text_.isDetached() || whole_text_.capacity() > 2 * (view.size + 1))
        whole_text_ = QString();
    whole_text_.resize(view.size + 1);
    char16_t *out = reinterpret_cast<char16_t *>(whole_text_.data());
    // Block separators read as line feeds, and one more ends the text.
    const auto copy = [&out](const char16_t *from, qsizetype count) {
        for (const char16_t *end = from + count; from != end; ++from)
            *out++ = *from == u'\u2029' ? u'\n' : *from;
    };
    copy(view.head, view.head_size);
    copy(view.tail, view.size - view.head_size);
    *out = u'\n';
    return whole_text_;
}

void Highlighter::document_changed()
{
    in_layout_ = true;
    catch_up_with_edits();
    colour_shown();
    in_layout_ = false;
    schedule();
}

void Highlighter::colour_shown()
{
    const auto [first, last] = shown_blocks();
    colour_blocks(first, last);
}

void Highlighter::colour_blocks(int first, int last)
{
    catch_up_with_edits();
    first = std::max(first, 0);
    last = std::min(last, document_->blockCount() - 1);
    QTextBlock block = document_->findBlockByNumber(first);
    if (!block.isValid() || first > last)
        return;
    // Blocks on screen are laid out again at once; those in the margin
    // around it only when they come into view.
    const auto [shown_first, shown_last] = shown_ ? shown_() : std::pair { first, last };
    const int from = block.position();
    int to = from;
    for (int number = first; block.isValid() && number <= last; ++number, block = block.next()) {
        const int position = block.position();
        to = position + block.length();
        if (has_mark(block) && !is_pending(position, to))
            continue;
        if (recolour_block(block, position)) {
            // Laid out again now rather than at the next key, which Qt would
            // then take for a change of many blocks.
            if (layout_ && number >= shown_first && number <= shown_last)
                layout_->blockBoundingRect(block);
            note_recoloured(number, position, to);
        }
    }
    remove_pending(from, to);
    hand_over();
}

bool Highlighter::colour_some()
{
    catch_up_with_edits();
    QElapsedTimer clock;
    clock.start();
    int looked_at = 0;
    while (!pending_.empty()) {
        TextRange &stretch = pending_.front();
        QTextBlock block = document_->findBlock(static_cast<int>(stretch.start));
        int number = block.isValid() ? block.blockNumber() : 0;
        // Blocks without the mark carry nothing to put right: they get their
        // colours when they are first shown.
        for (; block.isValid() && block.position() < stretch.end; block = block.next(), ++number) {
            const int position = block.position();
            if (has_mark(block) && recolour_block(block, position))
                note_recoloured(number, position, position + block.length());
            stretch.start = position + block.length();
            if (++looked_at % 64 == 0 && clock.nsecsElapsed() >= slice_time)
                break;
        }
        if (!block.isValid() || stretch.start >= stretch.end)
            pending_.erase(pending_.begin());
        if (clock.nsecsElapsed() >= slice_time)
            break;
    }
    hand_over();
    return busy();
}

void Highlighter::finish()
{
    while (colour_some()) { }
    idle_.stop();
}

void Highlighter::schedule()
{
    if (busy()) {
        if (!idle_.isActive())
            idle_.start(0, this);
    } else {
        idle_.stop();
    }
}

void Highlighter::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != idle_.timerId()) {
        QObject::timerEvent(event);
        return;
    }
    if (!colour_some())
        idle_.stop();
}

// Adds block `number`, the stretch [from, to), to those given new colours
// since the document last took them.
void Highlighter::note_recoloured(int number, qsizetype from, qsizetype to)
{
    if (changed_first_ < 0) {
        changed_first_ = number;
        changed_from_ = from;
    }
    changed_last_ = number;
    changed_to_ = to;
}

// Lets the document take the new colours. During an edit, the edit's own
// layout takes them; otherwise the changed stretch is marked, which Qt needs
// for later edits to see the blocks as they are now.
void Highlighter::hand_over()
{
    if (changed_first_ < 0)
        return;
    if (!in_layout_) {
        if (layout_)
            layout_->colours_only_ = true;
        document_->markContentsDirty(
            static_cast<int>(changed_from_), static_cast<int>(changed_to_ - changed_from_));
        if (layout_)
            layout_->colours_only_ = false;
    }
    const int first = changed_first_;
    const int last = changed_last_;
    changed_first_ = changed_last_ = -1;
    emit recoloured(first, last);
}

// Gives `block`, which starts at `position`, the formats of the ranges that
// meet its text, unless its layout carries them already, and marks it.
// Returns whether its colours changed.
bool Highlighter::recolour_block(const QTextBlock &block, int position)
{
    const int length = block.length();
    const qsizetype text_end = position + length - 1; // the separator carries no colour
    // This block's share of each class's ranges, in block offsets.
    for (size_t c = 0; c < pieces_.size(); ++c) {
        std::vector<TextRange> &pieces = pieces_[c];
        pieces.clear();
        scan_.pieces(static_cast<HighlightClass>(c), position, text_end, pieces);
        // Neighbours of one class, as in "<p><b>", draw as one range.
        size_t kept = 0;
        for (const TextRange &r : pieces) {
            const TextRange local { r.start - position, r.end - position };
            if (kept > 0 && pieces[kept - 1].end == local.start)
                pieces[kept - 1].end = local.end;
            else
                pieces[kept++] = local;
        }
        pieces.resize(kept);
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

    if (!has_mark(block))
        QTextBlock(block).setUserData(new ColouredMark);
    // What the layout carries decides: a line joined to another may carry
    // colours of its former text.
    QTextLayout *layout = block.layout();
    if (layout->formats() == wanted_)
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

} // namespace pagewright
