#include "view/line_shape.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainter>
#include <QTextOption>

#include <algorithm>
#include <cmath>

namespace pagewright {

namespace {

// Text between tabs is cut into pieces of about this many units: small
// enough that shaping one again after a key costs nothing to speak of.
constexpr qsizetype piece_units = 256;

QString slice(const TextView &text, qsizetype from, qsizetype length)
{
    QString out(length, Qt::Uninitialized);
    char16_t *to = reinterpret_cast<char16_t *>(out.data());
    for (qsizetype i = 0; i < length; ++i)
        to[i] = text.at(from + i);
    return out;
}

// Whether a piece may end before `c`: never inside a surrogate pair, before
// a combining mark, or around a joiner or a variation selector.
bool may_cut_before(char16_t c, char16_t before)
{
    if (QChar::isLowSurrogate(c) || c == 0x200d || before == 0x200d)
        return false;
    if (c >= 0xfe00 && c <= 0xfe0f)
        return false;
    return !QChar::isMark(c);
}

bool is_printable_ascii(char16_t c) { return c >= 0x20 && c < 0x7f; }

// A layout line ends at a line separator: drawn as a mark instead, the text
// after it stays on the line.
bool ends_layout_line(char16_t c) { return c == 0x2028; }

bool is_rtl(char16_t c)
{
    // No right-to-left letter comes before Hebrew.
    if (c < 0x0590)
        return false;
    const QChar::Direction d = QChar::direction(char32_t(c));
    return d == QChar::DirR || d == QChar::DirAL;
}

bool is_ltr(char16_t c) { return QChar::direction(char32_t(c)) == QChar::DirL; }

// Numbers after right-to-left letters stay in their stretch.
bool is_number(char16_t c)
{
    const QChar::Direction d = QChar::direction(char32_t(c));
    return d == QChar::DirEN || d == QChar::DirAN;
}

// What ends a stretch of text between tabs and marks.
bool ends_stretch(char16_t c) { return c == u'\t' || ends_layout_line(c); }

qreal advance_of(const QString &text, const QFont &font)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    return line.isValid() ? line.horizontalAdvance() : 0;
}

} // namespace

ShapeFont::ShapeFont(const QFont &font)
    : font_(font)
{
    // A text option's tab stops are 80 pixels apart unless it says otherwise.
    const qreal option_tab = QTextOption().tabStopDistance();
    tab_width_ = option_tab > 0 ? option_tab : 80;
    const qreal one = advance_of(QStringLiteral("M").repeated(64), font) / 64;
    QString all;
    for (char16_t c = 0x20; c < 0x7f; ++c)
        all += QChar(c);
    // Pairs that fonts for code like to join or kern.
    const QString pairs = QStringLiteral("fi ff fl -> => == != <= >= <!-- www AV To Wa ||");
    const bool even = one > 0 && std::abs(advance_of(all, font) - one * all.size()) < 0.01
        && std::abs(advance_of(pairs, font) - one * pairs.size()) < 0.01;
    raw_ = QRawFont::fromFont(font);
    // Counted Ascii is drawn glyph by glyph from this font: every character
    // must have its glyph there, with no fallback.
    const QList<quint32> glyphs = raw_.glyphIndexesForString(all);
    const bool whole = raw_.isValid() && glyphs.size() == all.size()
        && std::find(glyphs.begin(), glyphs.end(), 0u) == glyphs.end();
    ascii_advance_ = even && whole ? one : 0;
    mark_width_ = std::max<qreal>(one, 4);
    ascent_ = QFontMetricsF(font).ascent();
}

qreal ShapeFont::tab_stop(qreal x) const
{
    const qreal stop = (std::floor(x / tab_width_ + 1e-6) + 1) * tab_width_;
    return stop;
}

void LineShape::cut(const TextView &text, qsizetype start, qsizetype from, qsizetype to,
    const ShapeFont &font, std::vector<Piece> &out) const
{
    const auto at = [&](qsizetype column) { return text.at(start + column); };
    // The end of a piece from `column` within [column, limit): after about
    // piece_units, never inside a character; right to left after a space.
    const auto piece_end = [&](qsizetype column, qsizetype limit, bool rtl) {
        if (limit - column <= piece_units + 64)
            return limit;
        if (rtl) {
            for (qsizetype end = column + piece_units; end > column + piece_units / 2; --end) {
                if (at(end - 1) == u' ')
                    return end;
            }
        }
        qsizetype end = column + piece_units;
        while (
            end < limit && !may_cut_before(at(end), at(end - 1)) && end < column + piece_units + 64)
            ++end;
        return end;
    };
    qsizetype column = from;
    while (column < to) {
        const char16_t c = at(column);
        if (c == u'\t' || ends_layout_line(c)) {
            Piece piece;
            piece.column = column;
            piece.length = 1;
            piece.tab = c == u'\t';
            piece.mark = !piece.tab;
            if (piece.mark)
                piece.width = font.mark_width();
            out.push_back(std::move(piece));
            ++column;
            continue;
        }
        const bool rtl = is_rtl(c);
        // The stretch of one direction from here.
        qsizetype limit = column + 1;
        if (rtl) {
            qsizetype last = column;
            for (qsizetype i = column + 1; i < to && !ends_stretch(at(i)) && !is_ltr(at(i)); ++i) {
                if (is_rtl(at(i)) || is_number(at(i)))
                    last = i;
            }
            limit = last + 1;
            // The marks on its last letter go with it.
            while (limit < to && !may_cut_before(at(limit), at(limit - 1)))
                ++limit;
        } else {
            while (limit < to && !ends_stretch(at(limit)) && !is_rtl(at(limit)))
                ++limit;
        }
        while (column < limit) {
            Piece piece;
            piece.column = column;
            piece.rtl = rtl;
            piece.length = piece_end(column, limit, rtl) - column;
            measure(piece, text, start, font);
            column += piece.length;
            out.push_back(std::move(piece));
        }
    }
}

void LineShape::measure(
    Piece &piece, const TextView &text, qsizetype start, const ShapeFont &font) const
{
    piece.layout.reset();
    piece.counted = font.ascii_advance() > 0 && !piece.rtl;
    for (qsizetype i = 0; piece.counted && i < piece.length; ++i)
        piece.counted = is_printable_ascii(text.at(start + piece.column + i));
    if (piece.counted) {
        piece.width = font.ascii_advance() * qreal(piece.length);
        return;
    }
    piece.width = layout_of(piece, text, start, font).lineAt(0).horizontalAdvance();
}

QTextLayout &LineShape::layout_of(
    Piece &piece, const TextView &text, qsizetype start, const ShapeFont &font) const
{
    if (!piece.layout) {
        auto layout = std::make_shared<QTextLayout>(
            slice(text, start + piece.column, piece.length), font.font());
        QTextOption option;
        option.setWrapMode(QTextOption::NoWrap);
        option.setTextDirection(piece.rtl ? Qt::RightToLeft : Qt::LeftToRight);
        option.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
        layout->setTextOption(option);
        layout->setCacheEnabled(true);
        layout->beginLayout();
        QTextLine line = layout->createLine();
        line.setLineWidth(1e9);
        layout->endLayout();
        piece.layout = std::move(layout);
    }
    return *piece.layout;
}

void LineShape::build(
    const TextView &text, qsizetype start, qsizetype length, const ShapeFont &font)
{
    pieces_.clear();
    length_ = length;
    cut(text, start, 0, length, font, pieces_);
    place(0, font);
}

void LineShape::place(std::size_t first, const ShapeFont &font)
{
    while (first > 0 && pieces_[first].rtl && pieces_[first - 1].rtl)
        --first;
    qreal x = first > 0 ? pieces_[first - 1].span_end : 0;
    for (std::size_t i = first; i < pieces_.size();) {
        Piece &piece = pieces_[i];
        if (!piece.rtl) {
            // Tabs take their width from where they stand.
            if (piece.tab)
                piece.width = font.tab_stop(x) - x;
            piece.x = piece.span_x = x;
            x += piece.width;
            piece.span_end = x;
            ++i;
            continue;
        }
        // A right-to-left stretch reads from its right: its first piece
        // stands rightmost.
        std::size_t end = i;
        while (end < pieces_.size() && pieces_[end].rtl)
            ++end;
        const qreal span_x = x;
        for (std::size_t k = end; k-- > i;) {
            pieces_[k].x = x;
            x += pieces_[k].width;
        }
        for (std::size_t k = i; k < end; ++k) {
            pieces_[k].span_x = span_x;
            pieces_[k].span_end = x;
        }
        i = end;
    }
}

void LineShape::edit(const TextView &text, qsizetype start, qsizetype length, qsizetype column,
    qsizetype removed, qsizetype added, const ShapeFont &font)
{
    if (pieces_.empty() || column > length_ || column + removed > length_) {
        build(text, start, length, font);
        return;
    }
    // The pieces that held the removed units, or that the insertion touches,
    // go; the text they covered is cut again with what came in.
    std::size_t first = piece_at_column(column);
    if (first > 0 && pieces_[first].column == column)
        --first; // a character joined to the one before it may change its shape
    std::size_t last = first;
    while (last < pieces_.size() && pieces_[last].column + pieces_[last].length < column + removed)
        ++last;
    if (last < pieces_.size())
        ++last; // one past the last piece touched
    // Where the direction may change, the right-to-left stretches beside
    // the edit are cut again whole, with one piece more on either side.
    bool rtl = false;
    for (qsizetype i = column; !rtl && i < column + added; ++i)
        rtl = is_rtl(text.at(start + i));
    for (std::size_t i = first > 0 ? first - 1 : 0; !rtl && i < std::min(last + 1, pieces_.size());
         ++i)
        rtl = pieces_[i].rtl;
    if (rtl) {
        while (first > 0 && (pieces_[first].rtl || pieces_[first - 1].rtl))
            --first;
        if (first > 0)
            --first;
        while (last < pieces_.size() && (pieces_[last].rtl || pieces_[last - 1].rtl))
            ++last;
        if (last < pieces_.size())
            ++last;
    }
    const qsizetype from = pieces_[first].column;
    const qsizetype old_end = last < pieces_.size() ? pieces_[last].column : length_;
    const qsizetype shift = added - removed;
    std::vector<Piece> fresh;
    cut(text, start, from, old_end + shift, font, fresh);
    for (std::size_t i = last; i < pieces_.size(); ++i)
        pieces_[i].column += shift;
    const auto at = pieces_.erase(
        pieces_.begin() + std::ptrdiff_t(first), pieces_.begin() + std::ptrdiff_t(last));
    pieces_.insert(
        at, std::make_move_iterator(fresh.begin()), std::make_move_iterator(fresh.end()));
    length_ = length;
    place(first, font);
}

LineShape LineShape::split_off(qsizetype column, qsizetype &from)
{
    LineShape tail;
    const std::size_t first = pieces_.empty() ? 0 : piece_at_column(column);
    from = first < pieces_.size() ? pieces_[first].column : length_;
    const auto cut = pieces_.begin() + std::ptrdiff_t(first);
    tail.pieces_.assign(std::make_move_iterator(cut), std::make_move_iterator(pieces_.end()));
    pieces_.erase(cut, pieces_.end());
    for (Piece &piece : tail.pieces_)
        piece.column -= from;
    tail.length_ = length_ - from;
    length_ = from;
    return tail;
}

std::size_t LineShape::piece_at_column(qsizetype column) const
{
    const auto it = std::partition_point(pieces_.begin(), pieces_.end(),
        [column](const Piece &p) { return p.column + p.length <= column; });
    if (it == pieces_.end())
        return pieces_.empty() ? 0 : pieces_.size() - 1;
    return std::size_t(it - pieces_.begin());
}

std::size_t LineShape::piece_at_x(qreal x) const
{
    // Pieces stand in x order but for right-to-left stretches, which stand
    // in reverse inside their span.
    auto it = std::partition_point(
        pieces_.begin(), pieces_.end(), [x](const Piece &p) { return p.span_end <= x; });
    if (it == pieces_.end())
        return pieces_.empty() ? 0 : pieces_.size() - 1;
    if (it->rtl) {
        const qreal span = it->span_x;
        const auto found = std::partition_point(it, pieces_.end(),
            [x, span](const Piece &p) { return p.rtl && p.span_x == span && p.x > x; });
        if (found != pieces_.end() && found->rtl && found->span_x == span)
            it = found;
    }
    return std::size_t(it - pieces_.begin());
}

qreal LineShape::x_of(
    const TextView &text, qsizetype start, qsizetype column, const ShapeFont &font)
{
    if (pieces_.empty() || column <= 0)
        return 0;
    if (column >= length_)
        return width();
    const std::size_t index = piece_at_column(column);
    Piece &piece = pieces_[index];
    const qsizetype inside = column - piece.column;
    if (inside == 0) {
        // Between two pieces of one stretch, the edge they share; entering a
        // stretch, where the text before it ends.
        if (!piece.rtl)
            return piece.x;
        return index > 0 && pieces_[index - 1].rtl ? piece.x + piece.width : piece.span_x;
    }
    if (piece.tab || piece.mark)
        return piece.x + piece.width;
    if (piece.counted)
        return piece.x + font.ascii_advance() * qreal(inside);
    return piece.x + layout_of(piece, text, start, font).lineAt(0).cursorToX(int(inside));
}

std::pair<qreal, qreal> LineShape::box_of(
    const TextView &text, qsizetype start, qsizetype column, const ShapeFont &font)
{
    if (pieces_.empty() || column < 0 || column >= length_)
        return { width(), width() };
    Piece &piece = pieces_[piece_at_column(column)];
    const qsizetype inside = column - piece.column;
    if (piece.tab || piece.mark)
        return { piece.x, piece.x + piece.width };
    if (piece.counted) {
        const qreal x = piece.x + font.ascii_advance() * qreal(inside);
        return { x, x + font.ascii_advance() };
    }
    const QTextLine line = layout_of(piece, text, start, font).lineAt(0);
    const qreal a = line.cursorToX(int(inside));
    const qreal b = line.cursorToX(int(inside + 1));
    return { piece.x + std::min(a, b), piece.x + std::max(a, b) };
}

void LineShape::spans_of(const TextView &text, qsizetype start, qsizetype from, qsizetype to,
    qreal left, qreal right, const ShapeFont &font, std::vector<std::pair<qreal, qreal>> &out)
{
    out.clear();
    from = std::max<qsizetype>(from, 0);
    to = std::min(to, length_);
    if (pieces_.empty() || from >= to)
        return;
    for (std::size_t i = piece_at_column(from); i < pieces_.size() && pieces_[i].column < to; ++i) {
        Piece &piece = pieces_[i];
        if (piece.x + piece.width < left || piece.x > right)
            continue;
        const qsizetype a = std::max(from, piece.column);
        const qsizetype b = std::min(to, piece.column + piece.length);
        if (piece.tab || piece.mark) {
            out.emplace_back(piece.x, piece.x + piece.width);
        } else if (piece.counted) {
            out.emplace_back(piece.x + font.ascii_advance() * qreal(a - piece.column),
                piece.x + font.ascii_advance() * qreal(b - piece.column));
        } else {
            // Each character's box: inside a piece, numbers in right-to-left
            // text read the other way.
            for (qsizetype c = a; c < b; ++c)
                out.push_back(box_of(text, start, c, font));
        }
    }
    std::sort(out.begin(), out.end());
    std::size_t kept = 0;
    for (const auto &span : out) {
        if (kept > 0 && span.first <= out[kept - 1].second + 0.01)
            out[kept - 1].second = std::max(out[kept - 1].second, span.second);
        else
            out[kept++] = span;
    }
    out.resize(kept);
}

qsizetype LineShape::column_at(
    const TextView &text, qsizetype start, qreal x, const ShapeFont &font)
{
    if (pieces_.empty() || x <= 0)
        return 0;
    if (x >= width())
        return length_;
    Piece &piece = pieces_[piece_at_x(x)];
    const qreal inside = x - piece.x;
    if (piece.tab || piece.mark)
        return inside < piece.width / 2 ? piece.column : piece.column + 1;
    if (piece.counted) {
        const qsizetype n = qsizetype(std::lround(inside / font.ascii_advance()));
        return piece.column + std::clamp<qsizetype>(n, 0, piece.length);
    }
    const int n = layout_of(piece, text, start, font)
                      .lineAt(0)
                      .xToCursor(inside, QTextLine::CursorBetweenCharacters);
    return piece.column + std::clamp<qsizetype>(n, 0, piece.length);
}

void LineShape::release_layouts(qreal left, qreal right)
{
    for (Piece &piece : pieces_) {
        if ((piece.layout || !piece.glyphs.isEmpty())
            && (piece.x + piece.width < left || piece.x > right)) {
            piece.layout.reset();
            piece.glyphs = {};
            piece.glyph_runs = {};
        }
    }
}

void LineShape::draw_piece(QPainter &painter, GlyphBatch &batch, Piece &piece, const TextView &text,
    qsizetype start, QPointF origin, const ShapeFont &font, const std::vector<Run> &runs)
{
    // Each run's share of the piece, in its colour.
    const auto each_run = [&](auto &&draw) {
        for (const Run &run : runs) {
            const qsizetype from = std::max(run.from, piece.column);
            const qsizetype to = std::min(run.to, piece.column + piece.length);
            if (from < to)
                draw(run.colour, from, to);
        }
    };
    if (piece.mark) {
        // A box a little inside the cell, in the colour of the text there.
        for (const Run &run : runs) {
            if (run.from <= piece.column && run.to > piece.column) {
                painter.setPen(run.colour);
                painter.drawRect(QRectF(origin.x() + piece.x + 1.5, origin.y() + 2.5,
                    piece.width - 3, font.ascent() - 2));
            }
        }
        return;
    }
    if (piece.counted) {
        if (piece.glyphs.isEmpty())
            piece.glyphs
                = font.raw().glyphIndexesForString(slice(text, start + piece.column, piece.length));
        const qreal advance = font.ascii_advance();
        each_run([&](const QColor &colour, qsizetype from, qsizetype to) {
            const QPointF at(origin.x() + piece.x + advance * qreal(from - piece.column),
                origin.y() + font.ascent());
            batch.add(colour, font.raw(), piece.glyphs.constData() + (from - piece.column),
                to - from, at, advance);
        });
        return;
    }
    QTextLayout &layout = layout_of(piece, text, start, font);
    const QTextLine line = layout.lineAt(0);
    // Every piece stands on the same baseline, whatever fonts it falls back on.
    const QPointF at(origin.x() + piece.x, origin.y() + font.ascent() - line.ascent());
    each_run([&](const QColor &colour, qsizetype from, qsizetype to) {
        if (from == piece.column && to == piece.column + piece.length) {
            if (piece.glyph_runs.isEmpty())
                piece.glyph_runs = layout.glyphRuns(0, int(piece.length));
            for (const QGlyphRun &glyph_run : std::as_const(piece.glyph_runs))
                batch.add(colour, at, glyph_run);
            return;
        }
        const QList<QGlyphRun> glyphs = layout.glyphRuns(int(from - piece.column), int(to - from));
        for (const QGlyphRun &glyph_run : glyphs)
            batch.add(colour, at, glyph_run);
    });
}

} // namespace pagewright
