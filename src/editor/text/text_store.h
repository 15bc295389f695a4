#pragma once

// The page's text, held once: the UTF-16 units in a gap buffer (GapText),
// and the start of every line in a gap buffer too, whose later entries
// are shifted lazily, as Scintilla's Partitioning does: an edit adds its
// length change to one pending "step" that is carried along only as far
// as the next edit is from this one.
//
// Why a gap and not a tree or a piece table: typing lands where the last
// edit did, where a gap costs nothing, and the whole text stays readable
// as two flat stretches (a TextView), as the highlighter's scan and a
// painter of lines want it, with no chunks to walk. The price is paid on
// an edit far from the last one: the text in between is moved (a memmove,
// a few milliseconds across 10 MB), and so are the line entries in between.
// Offset to line is a binary search; line to offset is a lookup.
//
// Memory: 2 bytes a unit, plus 1/64 of spare gap; 8 bytes a line, plus
// 1/16 spare. The generated 10 MB page of the benchmarks (286,000 lines of
// 37 bytes on average) takes 2.03 bytes per byte for its text and 0.23 for
// its line starts: 2.26 in all.

#include "text/gap_text.h"
#include "text/line_starts.h"
#include "text/text_gate.h"
#include "text/text_print.h"

#include <QString>
#include <QStringView>

#include <cstddef>
#include <memory>

namespace pagewright {

// A whole text with its line index, counted ahead on whatever thread made
// it, so that putting it in the store does not read it again.
struct CountedText
{
    QString text;
    LineStarts lines;
};

// Counts the lines of `text`; it reads nothing but `text`, on any thread.
CountedText counted_text(QString text);

// Every character is kept as it is: lone surrogates, NUL, U+2029 and the
// noncharacters alike. Lines are split at '\n' only.
class TextStore
{
public:
    TextStore();
    ~TextStore();
    TextStore(const TextStore &) = delete;
    TextStore &operator=(const TextStore &) = delete;

    // Takes over `text` whole, without copying it when nobody else holds it.
    void assign(QString text);
    void assign(CountedText text);
    // Empties the store and hands over its text whole.
    QString release();
    // Replaces `removed` units at `from` by `inserted`, which must not point
    // into this store.
    void replace(Offset from, qsizetype removed, QStringView inserted);

    qsizetype size() const { return text_.size(); }
    QChar at(Offset offset) const { return QChar(text_.view().at(offset)); }

    Line line_count() const { return lines_.count(); }
    Offset line_start(Line line) const { return lines_.start(line); }
    // Without the line feed that ends it.
    Column line_length(Line line) const;
    Line line_of(Offset offset) const { return lines_.line_of(offset); }

    QString text() const { return text(0, size()); }
    QString text(Offset from, qsizetype length) const;
    // The whole text, or a stretch of it, read in place; valid until the
    // next edit.
    TextView view() const { return text_.view(); }
    TextView view(Offset from, qsizetype length) const;
    // The whole text as one flat stretch, as PCRE2 reads it: the gap is moved
    // to the end in place, with no copy. Views taken before are stale.
    QStringView flat_view() const;

    // What the text and its line index hold in memory, spare room included.
    std::size_t bytes_held() const;

    // The way for another thread to copy the text.
    std::shared_ptr<TextGate> gate() const { return gate_; }

private:
    std::shared_ptr<TextGate> gate_;
    GapText text_;
    LineStarts lines_;
};

} // namespace pagewright
