#include "editor/line_shape.h"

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
    ascii_advance_ = even ? one : 0;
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
    qsizetype column = from;
    while (column < to) {
        Piece piece;
        piece.column = column;
        if (text.at(start + column) == u'\t') {
            piece.length = 1;
            piece.tab = true;
        } else {
            qsizetype end = column + 1;
            while (end < to && text.at(start + end) != u'\t'
                && (end - column < piece_units
                    || (!may_cut_before(text.at(start + end), text.at(start + end - 1))
                        && end - column < piece_units + 64)))
                ++end;
            piece.length = end - column;
            measure(piece, text, start, font);
        }
        out.push_back(std::move(piece));
        column += out.back().length;
    }
}

void LineShape::measure(
    Piece &piece, const TextView &text, qsizetype start, const ShapeFont &font) const
{
    piece.layout.reset();
    piece.counted = font.ascii_advance() > 0;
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
        option.setTextDirection(Qt::LeftToRight);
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
    // Tabs take their width from where they stand.
    qreal x = 0;
    for (Piece &piece : pieces_) {
        piece.x = x;
        if (piece.tab)
            piece.width = font.tab_stop(x) - x;
        x += piece.width;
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
    qreal x = first > 0 ? pieces_[first - 1].x + pieces_[first - 1].width : 0;
    for (std::size_t i = first; i < pieces_.size(); ++i) {
        Piece &piece = pieces_[i];
        piece.x = x;
        if (piece.tab)
            piece.width = font.tab_stop(x) - x;
        x += piece.width;
    }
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
    const auto it = std::partition_point(
        pieces_.begin(), pieces_.end(), [x](const Piece &p) { return p.x + p.width <= x; });
    if (it == pieces_.end())
        return pieces_.empty() ? 0 : pieces_.size() - 1;
    return std::size_t(it - pieces_.begin());
}

qreal LineShape::x_of(
    const TextView &text, qsizetype start, qsizetype column, const ShapeFont &font)
{
    if (pieces_.empty() || column <= 0)
        return 0;
    if (column >= length_)
        return width();
    Piece &piece = pieces_[piece_at_column(column)];
    const qsizetype inside = column - piece.column;
    if (inside == 0)
        return piece.x;
    if (piece.tab)
        return piece.x + piece.width;
    if (piece.counted)
        return piece.x + font.ascii_advance() * qreal(inside);
    return piece.x + layout_of(piece, text, start, font).lineAt(0).cursorToX(int(inside));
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
    if (piece.tab)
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
        if (piece.layout && (piece.x + piece.width < left || piece.x > right))
            piece.layout.reset();
    }
}

void LineShape::draw_piece(QPainter &painter, Piece &piece, const TextView &text, qsizetype start,
    QPointF origin, const ShapeFont &font, const std::vector<Run> &runs)
{
    // Each run's share of the piece, in its colour.
    const auto each_run = [&](auto &&draw) {
        for (const Run &run : runs) {
            const qsizetype from = std::max(run.from, piece.column);
            const qsizetype to = std::min(run.to, piece.column + piece.length);
            if (from >= to)
                continue;
            painter.setPen(run.colour);
            draw(from, to);
        }
    };
    if (piece.counted) {
        painter.setFont(font.font());
        each_run([&](qsizetype from, qsizetype to) {
            const qreal x
                = origin.x() + piece.x + font.ascii_advance() * qreal(from - piece.column);
            painter.drawText(
                QPointF(x, origin.y() + font.ascent()), slice(text, start + from, to - from));
        });
        return;
    }
    QTextLayout &layout = layout_of(piece, text, start, font);
    const QTextLine line = layout.lineAt(0);
    // Every piece stands on the same baseline, whatever fonts it falls back on.
    const QPointF at(origin.x() + piece.x, origin.y() + font.ascent() - line.ascent());
    each_run([&](qsizetype from, qsizetype to) {
        const QList<QGlyphRun> glyphs = layout.glyphRuns(int(from - piece.column), int(to - from));
        for (const QGlyphRun &glyph_run : glyphs)
            painter.drawGlyphRun(at, glyph_run);
    });
}

} // namespace pagewright
