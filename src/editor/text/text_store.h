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

#include <QString>
#include <QStringView>

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

namespace pagewright {

// Where every line starts. Line 0 starts at 0; a line feed ends its line,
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

// What tells one text from another, with near certainty, without a copy of
// it: its length and two 64-bit hashes of its units. A text gives the same
// print however it is split into stretches.
struct TextPrint
{
    qsizetype length = -1;
    quint64 first = 0;
    quint64 second = 0;

    friend bool operator==(const TextPrint &a, const TextPrint &b)
    {
        return a.length == b.length && a.first == b.first && a.second == b.second;
    }
};

TextPrint print_of(const TextView &text);

class TextStore;

// Lets a worker thread copy the text while the window's thread goes on
// editing it: each edit of the store holds the mutex and counts itself, and
// the copy is taken a slice at a time under the mutex, given up as soon as
// an edit came between. An edit never waits longer than one slice.
class TextGate
{
public:
    // Copies the text as it stood after edit number `edits`; false when the
    // store was edited or went away meanwhile, or `stop` was raised.
    bool copy(quint64 edits, QString &out, const std::atomic<bool> *stop = nullptr);
    // Copies the text as it stands, following the edits made meanwhile: the
    // part already copied is kept up to the first unit an edit touched, and
    // the copy goes on from there, so that it ends however much is typed.
    // `spare` units more are reserved after it. False when the store went
    // away or `stop` was raised.
    bool copy_following(QString &out, qsizetype spare = 0, const std::atomic<bool> *stop = nullptr);
    // The store's edits so far; read on the thread that edits.
    quint64 edits() const { return edits_; }

private:
    friend class TextStore;

    // Under the mutex: an edit counts itself and says where it began.
    void note_edit(qsizetype from);

    std::mutex mutex_;
    const TextStore *store_ = nullptr;
    quint64 edits_ = 0;
    qsizetype lowest_edit_ = 0;
};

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
