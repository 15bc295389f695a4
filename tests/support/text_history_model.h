#pragma once

#include "escaped_text.h"
#include "text/text_store.h"
#include "text/undo_history.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace pagewright::testing {

// A text store and its undo history, driven by random edits, undos and
// redos, beside the whole text kept the plain way. How edits group into
// steps is left to the history (its table of cases is the rule); what is
// checked here holds whatever the grouping:
// - each undo and redo says truly what it changed, and puts the cursor in it;
// - after an edit, undo is available and redo is not;
// - undoing everything gives the first text, and redoing everything from
//   there goes back through the same texts;
// - the text marked clean is clean again exactly when undo and redo come
//   back to it, and stays reachable until an edit discards the redo steps
//   it stands in.
// `Pick` is called as pick(n) for a number in [0, n).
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
        first_ = initial;
        clean_text_ = initial;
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
                --depth_;
            } else {
                action = QStringLiteral("begin_step");
                history.begin_step();
                ++depth_;
            }
            return {};
        case 11:
        case 12:
            action = QStringLiteral("undo");
            return undo_or_redo(false);
        case 13:
            action = QStringLiteral("redo");
            return undo_or_redo(true);
        case 14:
            if (pick(8) == 0) {
                action = QStringLiteral("round trip");
                return round_trip();
            }
            // Saving never falls inside a step of several edits.
            if (depth_ > 0)
                return {};
            action = QStringLiteral("mark_clean");
            history.mark_clean();
            clean_ = Clean::at;
            clean_ahead_ = 0;
            clean_text_ = text;
            return history.is_clean() ? QString() : QStringLiteral("not clean once marked");
        default:
            if (pick(4)) {
                action = QStringLiteral("cursor");
                cursor = pick(size + 1);
                return {};
            }
            const QString all = random_text(pick, pick(40));
            action = QStringLiteral("replace_all %1").arg(escaped(all));
            if (all.isEmpty() && text.isEmpty())
                return {}; // nothing to record
            history.replace_all(all);
            return edited(all, all.size());
        }
    }

    // Compares the store with the text and the history's clean mark with
    // where the clean text is known to stand.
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
        const bool clean_here = clean_ == Clean::at && clean_ahead_ == 0;
        if (history.is_clean() != clean_here)
            return QStringLiteral("clean: %1").arg(history.is_clean());
        if (clean_here && text != clean_text_)
            return QStringLiteral("clean at %1, marked clean at %2")
                .arg(escaped(text), escaped(clean_text_));
        return {};
    }

    // Undoes everything, which must give the first text, redoes everything,
    // which must go back through the same texts, and undoes back to where it
    // started, which must give the same text, the same clean mark and the
    // same steps to undo and to redo.
    QString round_trip()
    {
        const QString now = text;
        const bool undo_now = history.is_undo_available();
        const bool redo_now = history.is_redo_available();
        qsizetype ahead = 0;
        while (history.is_redo_available()) {
            if (const QString failure = undo_or_redo(true); !failure.isEmpty())
                return QStringLiteral("redo to the end: ") + failure;
            ++ahead;
        }
        QStringList texts = { text };
        while (history.is_undo_available()) {
            if (const QString failure = undo_or_redo(false); !failure.isEmpty())
                return QStringLiteral("undo to the start: ") + failure;
            texts << text;
        }
        if (clean_ == Clean::behind)
            return QStringLiteral("undid everything without meeting the clean text");
        if (text != first_)
            return QStringLiteral("undoing everything gives %1, not the first text %2")
                .arg(escaped(text), escaped(first_));
        for (qsizetype i = texts.size() - 2; i >= 0; --i) {
            if (const QString failure = undo_or_redo(true); !failure.isEmpty())
                return QStringLiteral("redo from the start: ") + failure;
            if (text != texts[i])
                return QStringLiteral("redo %1 from the start gives %2, undo gave %3")
                    .arg(texts.size() - 1 - i)
                    .arg(escaped(text), escaped(texts[i]));
        }
        if (history.is_redo_available())
            return QStringLiteral("more to redo than was undone");
        for (qsizetype i = 0; i < ahead; ++i) {
            if (const QString failure = undo_or_redo(false); !failure.isEmpty())
                return QStringLiteral("undo back: ") + failure;
        }
        if (text != now || history.is_undo_available() != undo_now
            || history.is_redo_available() != redo_now)
            return QStringLiteral("back where it started: %1, undo %2, redo %3")
                .arg(escaped(text))
                .arg(history.is_undo_available())
                .arg(history.is_redo_available());
        return check();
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
    // Where the text marked clean stands: nowhere any more, `clean_ahead_`
    // redo steps ahead (behind when negative), or somewhere behind, which
    // the next undo that lands on it tells.
    enum class Clean { gone, at, behind };

    QString edit(
        qsizetype from, qsizetype removed, const QString &inserted, EditKind kind, const char *name)
    {
        action = QStringLiteral("%1 at %2, %3 removed, %4")
                     .arg(QLatin1String(name))
                     .arg(from)
                     .arg(removed)
                     .arg(escaped(inserted));
        history.edit(from, removed, inserted, kind);
        if (removed == 0 && inserted.isEmpty())
            return {};
        return edited(QString(text).replace(from, removed, inserted), from + inserted.size());
    }

    // The text became `after` by an edit.
    QString edited(const QString &after, qsizetype cursor_after)
    {
        text = after;
        cursor = cursor_after;
        if (clean_ == Clean::at && clean_ahead_ > 0)
            clean_ = Clean::gone; // the redo steps that held it are gone
        else if (clean_ == Clean::at)
            clean_ = Clean::behind; // however the edit joined the steps before it
        if (!history.is_undo_available() || history.is_redo_available())
            return QStringLiteral("after an edit: undo %1, redo %2")
                .arg(history.is_undo_available())
                .arg(history.is_redo_available());
        return {};
    }

    QString undo_or_redo(bool redo)
    {
        const bool possible = redo ? history.is_redo_available() : history.is_undo_available();
        const std::optional<HistoryChange> change = redo ? history.redo() : history.undo();
        if (!possible) {
            if (change)
                return QStringLiteral("did something with nothing to do");
            if (!redo && clean_ == Clean::behind)
                return QStringLiteral("undid everything without meeting the clean text");
            return store.text() == text ? QString() : QStringLiteral("changed the text");
        }
        if (!change)
            return QStringLiteral("did nothing");
        const QString before = text;
        text = store.text();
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
        if (redo ? !history.is_undo_available() : !history.is_redo_available())
            return QStringLiteral("cannot go back the step it took");
        if (clean_ == Clean::at)
            clean_ahead_ += redo ? -1 : 1;
        else if (clean_ == Clean::behind && !redo && history.is_clean()) {
            clean_ = Clean::at;
            clean_ahead_ = 0;
        }
        return check();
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
    QString first_;
    int depth_ = 0; // begin_step() calls not yet ended

    Clean clean_ = Clean::at; // a new history starts clean
    qsizetype clean_ahead_ = 0;
    QString clean_text_;
};

} // namespace pagewright::testing
