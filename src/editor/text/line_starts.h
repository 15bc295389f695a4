#pragma once

// Where every line of the text starts, in a gap buffer whose later entries
// are shifted lazily, as Scintilla's Partitioning does: an edit adds its
// length change to one pending "step" that is carried along only as far as
// the next edit is from this one.

#include "text/gap_text.h"

#include <QStringView>

#include <cstddef>
#include <vector>

namespace pagewright {

// Line 0 starts at 0; a line feed ends its line,
// and the next one starts after it.
class LineStarts
{
public:
    LineStarts() { assign(TextView()); }
    // Counts the lines of `text` afresh.
    void assign(TextView text);

    qsizetype count() const { return body_.size(); }
    Offset start(Line line) const { return body_[line] + (line > step_ ? delta_ : 0); }
    // The line that holds `offset`; the line feed that ends a line belongs to it.
    Line line_of(Offset offset) const;

    // Lines [line + 1, line + 1 + removed) go.
    void remove_after(qsizetype line, qsizetype removed);
    // Every line after `line` moves by `delta`.
    void shift_after(qsizetype line, qsizetype delta);
    // A line starts after each line feed of `inserted`, which now stands at
    // `at` inside `line`.
    void insert_after(qsizetype line, qsizetype at, QStringView inserted);

    std::size_t bytes_held() const { return std::size_t(body_.capacity()) * sizeof(qsizetype); }

private:
    void move_step(qsizetype to);

    // The stored start of a line after step_ lacks delta_.
    GapBuffer<qsizetype, std::vector<qsizetype>> body_;
    qsizetype step_ = 0;
    qsizetype delta_ = 0;
};

// How many line feeds `text` holds.
qsizetype line_feeds_in(TextView text);

} // namespace pagewright
