#pragma once

#include "editor/text_store.h"
#include "editor/undo_history.h"
#include "escaped_text.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace pagewright::testing {

// A text store and its undo history, driven by random edits, undos and
// redos, beside what they should hold, kept the plain way: the whole text,
// and the whole text at every step of the history. `Pick` is called as
// pick(n) for a number in [0, n).
class HistoryModel
{
public:
    TextStore store;
    UndoHistory history { store };

    // Only before the first action: the store takes `initial` outside the
    // history.
    void start(const QString &initial)
    {
        store.assign(initial);
        text = initial;
        steps = { initial };
    }

    // One random action; says what went wrong, if anything did.
    template <typename Pick> QString act(Pick &pick)
    {
        const qsizetype size = text.size();
        switch (pick(16)) {
        case 0:
        case 1:
        case 2:
        case 3:
        case 4: {
            // Typing goes on where the cursor is, mostly.
            const qsizetype from = pick(4) ? cursor : pick(size + 1);
            const qsizetype removed = pick(6) ? 0 : pick(size - from + 1);
            const QString inserted = random_text(pick, pick(3) ? 1 : 1 + pick(4));
            return edit(from, removed, inserted, EditKind::typing, "typing");
        }
        case 5:
        case 6:
        case 7: {
            if (pick(4) == 0)
                cursor = pick(size + 1);
            const qsizetype count = 1 + pick(2);
            if (pick(2)) {
                const qsizetype from = std::max<qsizetype>(0, cursor - count);
                return edit(from, cursor - from, {}, EditKind::erasing, "backspace");
            }
            return edit(cursor, std::min(count, size - cursor), {}, EditKind::erasing, "delete");
        }
        case 8:
        case 9: {
            const qsizetype from = pick(size + 1);
            const qsizetype removed = pick(std::min<qsizetype>(size - from, 8) + 1);
            return edit(from, removed, random_text(pick, pick(8)), EditKind::command, "command");
        }
        case 10:
            if (depth_ > 0 && (depth_ == 3 || pick(2))) {
                action = QStringLiteral("end_step");
                history.end_step();
                if (--depth_ == 0)
                    begun_ = false;
            } else {
                action = QStringLiteral("begin_step");
                history.begin_step();
                if (depth_++ == 0)
                    close();
            }
            return {};
        case 11:
        case 12:
            return undo_or_redo(false);
        case 13:
            return undo_or_redo(true);
        case 14:
            action = QStringLiteral("mark_clean");
            history.mark_clean();
            clean = at;
            open_ = Open::nothing;
            return {};
        default:
            if (pick(4)) {
                action = QStringLiteral("cursor");
                cursor = pick(size + 1);
                return {};
            }
            const QString all = random_text(pick, pick(40));
            action = QStringLiteral("replace_all %1").arg(escaped(all));
            history.replace_all(all);
            const bool was_open = depth_ > 0;
            if (!was_open)
                close();
            ++depth_;
            expect(0, size, {}, EditKind::command);
            expect(0, 0, all, EditKind::command);
            if (--depth_ == 0)
                begun_ = false;
            cursor = all.size();
            return {};
        }
    }

    // Compares the store and the history with what they should hold.
    QString check() const
    {
        if (store.size() != text.size() || store.text() != text)
            return QStringLiteral("text %1, should be %2")
                .arg(escaped(store.text()), escaped(text));
        const QStringList lines = text.split(QLatin1Char('\n'));
        if (store.line_count() != lines.size())
            return QStringLiteral("%1 lines, should be %2")
                .arg(store.line_count())
                .arg(lines.size());
        qsizetype start = 0;
        for (qsizetype line = 0; line < lines.size(); ++line) {
            const qsizetype length = lines[line].size();
            if (store.line_start(line) != start || store.line_length(line) != length)
                return QStringLiteral("line %1 at %2, %3 long; should be at %4, %5 long")
                    .arg(line)
                    .arg(store.line_start(line))
                    .arg(store.line_length(line))
                    .arg(start)
                    .arg(length);
            if (store.line_of(start) != line || store.line_of(start + length) != line)
                return QStringLiteral("offsets %1 and %2 are not on line %3")
                    .arg(start)
                    .arg(start + length)
                    .arg(line);
            if (store.text(start, length) != lines[line] || !view_holds(start, lines[line]))
                return QStringLiteral("line %1 reads wrong").arg(line);
            start += length + 1;
        }
        if (!view_holds(size_third(), text.mid(size_third(), size_third())))
            return QStringLiteral("the middle third reads wrong");
        if (history.is_undo_available() != (at > 0))
            return QStringLiteral("undo available: %1").arg(history.is_undo_available());
        if (history.is_redo_available() != (at + 1 < steps.size()))
            return QStringLiteral("redo available: %1").arg(history.is_redo_available());
        if (history.is_clean() != (clean == at))
            return QStringLiteral("clean: %1").arg(history.is_clean());
        return {};
    }

    // Characters that matter to lines (line feeds, and the separators and
    // carriage return that are no line ends here) and that are easy to lose
    // on the way (noncharacters, lone surrogates of both halves, NUL).
    template <typename Pick> static QString random_text(Pick &pick, qsizetype length)
    {
        static const char16_t alphabet[] = { u'a', u'b', u' ', u'\t', u'\n', u'\n', u'\r', 0x2029,
            0x2028, 0xfdd0, 0xfdd1, 0xd800, 0xdc00, 0, 0xe9, 0xd83d };
        QString out;
        while (out.size() < length) {
            const char16_t c = alphabet[pick(sizeof alphabet / sizeof alphabet[0])];
            out += QChar(c);
            if (c == 0xd83d && pick(2))
                out += QChar(0xde00); // a whole pair: an emoji
        }
        return out;
    }

    QString action; // the last one, described
    qsizetype cursor = 0;

private:
    enum class Open { nothing, typing, erasing };

    QString edit(
        qsizetype from, qsizetype removed, const QString &inserted, EditKind kind, const char *name)
    {
        action = QStringLiteral("%1 at %2, %3 removed, %4")
                     .arg(QLatin1String(name))
                     .arg(from)
                     .arg(removed)
                     .arg(escaped(inserted));
        history.edit(from, removed, inserted, kind);
        expect(from, removed, inserted, kind);
        cursor = from + inserted.size();
        return {};
    }

    // What the edit should do to the text and to the steps.
    void expect(qsizetype from, qsizetype removed, const QString &inserted, EditKind kind)
    {
        if (removed == 0 && inserted.isEmpty())
            return;
        const QString gone = text.mid(from, removed);
        // Typing stops at a line feed typed, deleting at one deleted.
        const bool typed_line_feed = inserted.contains(u'\n');
        const bool erased_line_feed = gone.contains(u'\n');
        bool joins = false;
        if (depth_ > 0)
            joins = begun_;
        else if (kind == EditKind::typing)
            joins = open_ == Open::typing && removed == 0 && from == point_ && !typed_line_feed;
        else if (kind == EditKind::erasing)
            joins = open_ == Open::erasing && inserted.isEmpty() && !erased_line_feed
                && (from == point_ || from + removed == point_);
        text.replace(from, removed, inserted);
        if (joins) {
            steps[at] = text;
            if (clean == at)
                clean.reset();
        } else {
            steps.resize(at + 1);
            if (clean && *clean > at)
                clean.reset();
            steps.push_back(text);
            ++at;
        }
        open_ = Open::nothing;
        if (depth_ > 0) {
            begun_ = true;
        } else if (kind == EditKind::typing && !inserted.isEmpty() && !typed_line_feed) {
            open_ = Open::typing;
            point_ = from + inserted.size();
        } else if (kind == EditKind::erasing && inserted.isEmpty() && !erased_line_feed) {
            open_ = Open::erasing;
            point_ = from;
        }
    }

    QString undo_or_redo(bool redo)
    {
        action = QLatin1String(redo ? "redo" : "undo");
        const std::optional<HistoryChange> change = redo ? history.redo() : history.undo();
        const bool possible = redo ? at + 1 < steps.size() : at > 0;
        if (!possible)
            return change ? QStringLiteral("did something with nothing to do") : QString();
        if (!change)
            return QStringLiteral("did nothing");
        close();
        const QString before = text;
        at = redo ? at + 1 : at - 1;
        text = steps[at];
        const HistoryChange c = *change;
        if (c.from < 0 || c.removed < 0 || c.inserted < 0 || c.from + c.removed > before.size()
            || c.from + c.inserted > text.size()
            || before.left(c.from) + text.mid(c.from, c.inserted) + before.mid(c.from + c.removed)
                != text)
            return QStringLiteral("said it changed %1 units at %2 into %3")
                .arg(c.removed)
                .arg(c.from)
                .arg(c.inserted);
        // The cursor lands in what changed, or at its edge.
        if (c.cursor < c.from || c.cursor > c.from + c.inserted)
            return QStringLiteral("cursor at %1, outside %2..%3")
                .arg(c.cursor)
                .arg(c.from)
                .arg(c.from + c.inserted);
        cursor = c.cursor;
        return {};
    }

    void close()
    {
        open_ = Open::nothing;
        begun_ = false;
    }

    bool view_holds(qsizetype from, const QString &expected) const
    {
        const TextView part = store.view(from, expected.size());
        if (part.size != expected.size())
            return false;
        for (qsizetype i = 0; i < part.size; ++i) {
            if (part.at(i) != expected[i].unicode())
                return false;
        }
        return true;
    }

    qsizetype size_third() const { return text.size() / 3; }

    QString text;
    std::vector<QString> steps { QString() }; // steps[at] is the text
    std::size_t at = 0;
    std::optional<std::size_t> clean = 0;

    Open open_ = Open::nothing;
    qsizetype point_ = 0;
    int depth_ = 0;
    bool begun_ = false;
};

} // namespace pagewright::testing
