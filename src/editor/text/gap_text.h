#pragma once

// The text's units in a gap buffer, and TextView, the text read in place as
// the two stretches on either side of the gap.

#include "text/gap_buffer.h"
#include "text/text_units.h"

#include <QString>
#include <QStringView>

namespace pagewright {

// A text held in two stretches: the characters before a gap and those after
// it. Character i is the i-th of the first stretch, or of the second once the
// first is used up.
struct TextView
{
    const char16_t *head = nullptr;
    qsizetype head_size = 0;
    const char16_t *tail = nullptr; // holds the characters [head_size, size)
    qsizetype size = 0;

    TextView() = default;
    // A flat text is a view with nothing after the gap.
    TextView(QStringView text) // NOLINT(google-explicit-constructor)
        : head(text.utf16())
        , head_size(text.size())
        , tail(text.utf16() + text.size())
        , size(text.size())
    {
    }
    TextView(const QString &text) // NOLINT(google-explicit-constructor)
        : TextView(QStringView(text))
    {
    }

    char16_t at(qsizetype i) const { return i < head_size ? head[i] : tail[i - head_size]; }
    // Copies the characters [from, to) to `into`, across the gap.
    void copy(Offset from, Offset to, char16_t *into) const;
    // The units [from, to) as one flat string.
    QString text(Offset from, Offset to) const;
};

// The page's units. Edits close to one another, as typing makes them, move
// only the characters between them: the gap where the last edit happened is
// where the next one is most likely to go.
class GapText
{
public:
    // Takes over `text` whole, without copying it.
    void assign(QString text);
    // Empties the text and hands it over, the gap closed.
    QString release() { return units_.release(); }
    // Replaces `removed` characters at `from` by `inserted`.
    void replace(qsizetype from, qsizetype removed, QStringView inserted);

    qsizetype size() const { return units_.size(); }
    TextView view() const;
    // Moves the gap to the end, in place, so that the text reads as one
    // flat stretch.
    void close_gap() { units_.move_gap(units_.size()); }
    // Units allocated, the gap included.
    qsizetype capacity() const { return units_.capacity(); }

private:
    GapBuffer<char16_t, QString> units_;
};

} // namespace pagewright
