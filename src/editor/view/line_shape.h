#pragma once

// The shape of one line of the view: where each of its characters stands,
// worked out piece by piece so that a line of a million characters costs no
// more than its pieces on screen once it is known.
//
// A line is cut into pieces: each tab is a piece of its own, so is each
// character that would end a layout line (drawn as a mark), and the text
// between them is cut every few hundred units, never inside a character.
// A right-to-left stretch (from a right-to-left letter to the last one that
// no left-to-right letter interrupts) gets pieces of its own, laid out right
// to left and placed last piece leftmost, cut after a space where one is
// near, so that Arabic letters keep their joined forms.
// A piece of printable Ascii in a font whose Ascii advances are all equal is
// measured by counting; any other piece is shaped with a QTextLayout, which
// brings font fallback (CJK, colour emoji). Only the pieces on screen keep
// their layouts. An edit inside a line shapes again only the pieces it
// touched, and the right-to-left stretches next to them; the others move.

#include "text/gap_text.h"
#include "view/glyph_batch.h"

#include <QFont>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>

#include <memory>
#include <utility>
#include <vector>

class QPainter;

namespace pagewright {

// What measuring a line needs to know of the font.
class ShapeFont
{
public:
    explicit ShapeFont(const QFont &font = QFont());

    const QFont &font() const { return font_; }
    // The advance of every printable Ascii character, or 0 when they differ
    // or some pair of them shapes into something else (kerning, ligatures).
    qreal ascii_advance() const { return ascii_advance_; }
    // Where every line's baseline stands below its top.
    qreal ascent() const { return ascent_; }
    // The x of the next tab stop after `x`.
    qreal tab_stop(qreal x) const;
    // The width of the box a line separator is drawn as.
    qreal mark_width() const { return mark_width_; }
    // The font the counted Ascii is drawn in, glyph by glyph.
    const QRawFont &raw() const { return raw_; }

private:
    QFont font_;
    QRawFont raw_;
    qreal ascii_advance_ = 0;
    qreal tab_width_ = 80;
    qreal ascent_ = 0;
    qreal mark_width_ = 8;
};

class LineShape
{
public:
    // Shapes the line `text` [start, start + length).
    void build(const TextView &text, Offset start, Column length, const ShapeFont &font);
    // The units [column, column + removed) of the line became `added` units
    // of `text`, where the line now starts at `start` and is `length` long.
    void edit(const TextView &text, Offset start, Column length, Column column, qsizetype removed,
        qsizetype added, const ShapeFont &font);

    // Moves the pieces from the one that holds `column` on into a shape of
    // their own, which counts its columns from that piece's first, put in
    // `from`; this shape keeps the columns before it. Each is then brought
    // to its new line with `edit`, which shapes again only the piece cut.
    LineShape split_off(Column column, Column &from);

    qreal width() const { return pieces_.empty() ? 0 : pieces_.back().span_end; }

    // The x of the point before `column`.
    qreal x_of(const TextView &text, Offset start, Column column, const ShapeFont &font);
    // Where the character at `column` stands, [left, right) in x.
    std::pair<qreal, qreal> box_of(
        const TextView &text, Offset start, Column column, const ShapeFont &font);
    // The stretches of x, left to right and apart, that the characters of
    // columns [from, to) cover, of the pieces that cross [left, right) in x.
    void spans_of(const TextView &text, Offset start, Column from, Column to, qreal left,
        qreal right, const ShapeFont &font, std::vector<std::pair<qreal, qreal>> &out);
    // The column whose point lies nearest `x`, never inside a character.
    Column column_at(const TextView &text, Offset start, qreal x, const ShapeFont &font);

    // A stretch of the line to be drawn in one colour.
    struct Run
    {
        Column from;
        Column to;
        QColor colour;
    };
    // Draws the columns of the pieces that cross [left, right) in x, with
    // the line's origin at `origin`; `colours` gives the runs of a stretch
    // of columns, covering it. The glyphs go to `batch`, the line
    // separators' boxes straight to `painter`.
    template <typename Colours>
    void draw(QPainter &painter, GlyphBatch &batch, const TextView &text, qsizetype start,
        QPointF origin, qreal left, qreal right, const ShapeFont &font, Colours &&colours);

    // Lets go of the layouts of pieces outside [left, right) in x.
    void release_layouts(qreal left, qreal right);

private:
    struct Piece
    {
        Column column = 0;
        qsizetype length = 0;
        qreal x = 0;
        qreal width = 0;
        bool tab = false;
        bool mark = false; // a character drawn as a box, which no layout line holds
        bool counted = false; // measured as Ascii, no layout needed
        bool rtl = false; // part of a right-to-left stretch
        // The x extent of the piece's right-to-left stretch, or of the piece.
        qreal span_x = 0;
        qreal span_end = 0;
        std::shared_ptr<QTextLayout> layout;
        // What draws the piece, kept with its layout: the glyph of each
        // counted character, or the glyph runs of the whole shaped piece.
        QList<quint32> glyphs;
        QList<QGlyphRun> glyph_runs;
    };

    void cut(const TextView &text, qsizetype start, qsizetype from, qsizetype to,
        const ShapeFont &font, std::vector<Piece> &out) const;
    // The x of every piece from `first` on.
    void place(std::size_t first, const ShapeFont &font);
    void measure(Piece &piece, const TextView &text, qsizetype start, const ShapeFont &font) const;
    QTextLayout &layout_of(
        Piece &piece, const TextView &text, qsizetype start, const ShapeFont &font) const;
    std::size_t piece_at_column(Column column) const;
    std::size_t piece_at_x(qreal x) const;
    void draw_piece(QPainter &painter, GlyphBatch &batch, Piece &piece, const TextView &text,
        qsizetype start, QPointF origin, const ShapeFont &font, const std::vector<Run> &runs);

    std::vector<Piece> pieces_;
    Column length_ = 0;
    std::vector<Run> runs_;
};

template <typename Colours>
void LineShape::draw(QPainter &painter, GlyphBatch &batch, const TextView &text, qsizetype start,
    QPointF origin, qreal left, qreal right, const ShapeFont &font, Colours &&colours)
{
    if (pieces_.empty())
        return;
    for (std::size_t i = piece_at_x(left); i < pieces_.size() && pieces_[i].x < right; ++i) {
        Piece &piece = pieces_[i];
        if (piece.tab || piece.length == 0)
            continue;
        runs_.clear();
        colours(piece.column, piece.column + piece.length, runs_);
        draw_piece(painter, batch, piece, text, start, origin, font, runs_);
    }
}

} // namespace pagewright
