/*
 * Turns keys, the clipboard and input-method events into calls on the `PaneControl`. `key_press`
 * tests the standard sequences in a fixed order, then `move_key`, Tab and typed text. A key
 * nothing takes is ignored so that it travels on. Copying and pasting normalise the text, and the
 * primary selection is offered once per pending selection. Input-method events replace the
 * selection, apply the commit and keep the preedit. Queries are answered from a window of the
 * cursor's line.
 */
#include "view/input_controller.h"

#include "text/text_moves.h"
#include "view/pane_control.h"

#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QWidget>

#include <algorithm>

namespace pagewright {

namespace {

bool is_standard_key(QKeyEvent *e)
{
    // The standard sequences the pane handles itself. `overrides_shortcut` uses the same list, so
    // the window's shortcuts on these sequences don't take them from the pane.
    static const QKeySequence::StandardKey keys[] = { QKeySequence::Undo, QKeySequence::Redo,
        QKeySequence::Cut, QKeySequence::Copy, QKeySequence::Paste, QKeySequence::SelectAll,
        QKeySequence::Delete, QKeySequence::DeleteStartOfWord, QKeySequence::DeleteEndOfWord,
        QKeySequence::Backspace, QKeySequence::InsertParagraphSeparator,
        QKeySequence::InsertLineSeparator, QKeySequence::MoveToNextChar,
        QKeySequence::MoveToPreviousChar, QKeySequence::MoveToNextWord,
        QKeySequence::MoveToPreviousWord, QKeySequence::MoveToNextLine,
        QKeySequence::MoveToPreviousLine, QKeySequence::MoveToNextPage,
        QKeySequence::MoveToPreviousPage, QKeySequence::MoveToStartOfLine,
        QKeySequence::MoveToEndOfLine, QKeySequence::MoveToStartOfDocument,
        QKeySequence::MoveToEndOfDocument, QKeySequence::SelectNextChar,
        QKeySequence::SelectPreviousChar, QKeySequence::SelectNextWord,
        QKeySequence::SelectPreviousWord, QKeySequence::SelectNextLine,
        QKeySequence::SelectPreviousLine, QKeySequence::SelectNextPage,
        QKeySequence::SelectPreviousPage, QKeySequence::SelectStartOfLine,
        QKeySequence::SelectEndOfLine, QKeySequence::SelectStartOfDocument,
        QKeySequence::SelectEndOfDocument };
    for (QKeySequence::StandardKey key : keys) {
        if (e->matches(key))
            return true;
    }
    return false;
}

// Any text but a control character, as Qt's own editors take it: emoji
// (surrogate pairs), joiners, direction marks and private-use characters too.
bool is_typed_text(QKeyEvent *e)
{
    const QString text = e->text();
    if (text.isEmpty())
        return false;
    // Only the first character is judged.
    const QChar first = text.at(0);
    // Joiners and marks are typed with Ctrl+Shift on some keyboards.
    if (first.category() == QChar::Other_Format)
        return true;
    // With Ctrl or Meta, text such as the control character of Ctrl+A is a command, not typing.
    if (e->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))
        return false;
    // Tab is a control character but counts as text.
    return first == u'\t' || first.category() != QChar::Other_Control;
}

} // namespace

InputController::InputController(PaneControl &pane)
    : pane_(pane)
{
}

// --- Keys ----------------------------------------------------------------

bool InputController::overrides_shortcut(QKeyEvent *key) const
{
    // Tab and Backtab are checked by key as well, since they are not in the standard list.
    return is_standard_key(key) || is_typed_text(key) || key->key() == Qt::Key_Tab
        || key->key() == Qt::Key_Backtab;
}

void InputController::key_press(QKeyEvent *e)
{
    PaneControl &p = pane_;
    const TextStore &store = p.store();
    const qsizetype at = p.selection().position();
    // Deletes the selection, or else [from, to).
    const auto erase = [&p](qsizetype from, qsizetype to, EditKind kind) {
        if (p.selection().has_selection())
            p.erase(p.selection().start(), p.selection().end(), EditKind::command);
        else
            p.erase(from, to, kind);
    };
    // The order matters: the edit sequences are matched before `move_key`, and typed text is tried
    // last, so keys the earlier branches take are never typed.
    if (e->matches(QKeySequence::Undo)) {
        p.undo();
    } else if (e->matches(QKeySequence::Redo)) {
        p.redo();
    } else if (e->matches(QKeySequence::Cut)) {
        // Cut with no selection does nothing.
        if (p.selection().has_selection()) {
            copy_to(QClipboard::Clipboard);
            p.erase(p.selection().start(), p.selection().end(), EditKind::command);
        }
    } else if (e->matches(QKeySequence::Copy)) {
        if (p.selection().has_selection())
            copy_to(QClipboard::Clipboard);
    } else if (e->matches(QKeySequence::Paste)) {
        paste_from(QClipboard::Clipboard);
    } else if (e->matches(QKeySequence::SelectAll)) {
        // The anchor is put at 0, then the cursor moves to the end while selecting.
        p.selection().set_anchor(0);
        p.move_cursor(store.size(), true);
    } else if (e->matches(QKeySequence::DeleteStartOfWord)) {
        erase(previous_word(store, at), at, EditKind::command);
    } else if (e->matches(QKeySequence::DeleteEndOfWord)) {
        erase(at, next_word(store, at), EditKind::command);
    } else if (e->key() == Qt::Key_Backspace && !(e->modifiers() & ~Qt::ShiftModifier)) {
        erase(previous_code_point(store, at), at, EditKind::erasing);
    } else if (e->matches(QKeySequence::Delete)) {
        erase(at, next_character(store, at), EditKind::erasing);
    } else if (e->matches(QKeySequence::InsertParagraphSeparator)
        || e->matches(QKeySequence::InsertLineSeparator)) {
        // Shift+Return too: a line separator would be an invisible character
        // in the page.
        p.type(QStringLiteral("\n"));
    } else if (move_key(e)) {
        // moved
    } else if (e->key() == Qt::Key_Tab && !(e->modifiers() & ~Qt::KeypadModifier)) {
        p.type(QStringLiteral("\t"));
    } else if (e->key() == Qt::Key_Backtab || e->key() == Qt::Key_Insert) {
        // Neither changes anything: no indenting back, no overwriting.
    } else if (is_typed_text(e)) {
        p.type(e->text());
    } else {
        // An ignored event is passed by Qt to the parent widget, and the early return skips the
        // accept below.
        e->ignore();
        return;
    }
    e->accept();
}

bool InputController::move_key(QKeyEvent *e)
{
    PaneControl &p = pane_;
    const TextStore &store = p.store();
    const auto is = [e](QKeySequence::StandardKey move, QKeySequence::StandardKey select) {
        return e->matches(move) || e->matches(select);
    };
    // Shift alone decides whether the move selects.
    const bool select = e->modifiers() & Qt::ShiftModifier;
    const qsizetype at = p.selection().position();
    const qsizetype line = store.line_of(at);
    if (is(QKeySequence::MoveToNextChar, QKeySequence::SelectNextChar)) {
        // With a selection and no Shift, the cursor collapses to the selection's edge instead of
        // moving.
        if (p.selection().has_selection() && !select)
            p.move_cursor(p.selection().end(), false);
        else
            p.move_cursor(next_character(store, at), select);
    } else if (is(QKeySequence::MoveToPreviousChar, QKeySequence::SelectPreviousChar)) {
        if (p.selection().has_selection() && !select)
            p.move_cursor(p.selection().start(), false);
        else
            p.move_cursor(previous_character(store, at), select);
    } else if (is(QKeySequence::MoveToNextWord, QKeySequence::SelectNextWord)) {
        p.move_cursor(next_word(store, at), select);
    } else if (is(QKeySequence::MoveToPreviousWord, QKeySequence::SelectPreviousWord)) {
        p.move_cursor(previous_word(store, at), select);
    } else if (is(QKeySequence::MoveToNextLine, QKeySequence::SelectNextLine)) {
        line_step(true, select);
    } else if (is(QKeySequence::MoveToPreviousLine, QKeySequence::SelectPreviousLine)) {
        line_step(false, select);
    } else if (is(QKeySequence::MoveToNextPage, QKeySequence::SelectNextPage)) {
        page(true, select);
    } else if (is(QKeySequence::MoveToPreviousPage, QKeySequence::SelectPreviousPage)) {
        page(false, select);
    } else if (is(QKeySequence::MoveToStartOfLine, QKeySequence::SelectStartOfLine)) {
        p.move_cursor(store.line_start(line), select);
    } else if (is(QKeySequence::MoveToEndOfLine, QKeySequence::SelectEndOfLine)) {
        // Start plus length is the end of the line, before its line feed.
        p.move_cursor(store.line_start(line) + store.line_length(line), select);
    } else if (is(QKeySequence::MoveToStartOfDocument, QKeySequence::SelectStartOfDocument)) {
        p.move_cursor(0, select);
    } else if (is(QKeySequence::MoveToEndOfDocument, QKeySequence::SelectEndOfDocument)) {
        p.move_cursor(store.size(), select);
    } else {
        return false;
    }
    return true;
}

void InputController::line_step(bool down, bool select)
{
    PaneControl &p = pane_;
    const TextStore &store = p.store();
    const qsizetype target = store.line_of(p.selection().position()) + (down ? 1 : -1);
    // Past the first or last line, the cursor is set again where it is, with the third argument
    // true, instead of moving to another line.
    if (target < 0 || target >= store.line_count()) {
        p.move_cursor(p.selection().position(), select, true);
        return;
    }
    p.move_to_line(target, select);
}

void InputController::page(bool down, bool select)
{
    // The view moves by the lines it shows whole, and the cursor with it, at
    // the same x; at either end the cursor goes to the first or last line.
    PaneControl &p = pane_;
    const int lines = p.full_lines();
    const qsizetype line = p.store().line_of(p.selection().position());
    const qsizetype target
        = std::clamp<qsizetype>(down ? line + lines : line - lines, 0, p.store().line_count() - 1);
    // The x is kept before the first page, so repeated pages keep to the same column.
    if (!p.selection().has_wanted_x())
        p.selection().want_x(p.x_of(p.selection().position()));
    // The view scrolls first, then the cursor moves to its line.
    p.scroll_by(down ? lines : -lines, 0);
    p.move_to_line(target, select);
}

void InputController::key_release() { offer_primary_selection(); }

// --- Clipboard -----------------------------------------------------------

void InputController::copy_to(QClipboard::Mode mode) const
{
    const SelectionModel &selection = pane_.selection();
    QString text = pane_.store().text(selection.start(), selection.end() - selection.start());
    // As a text document hands out plain text: no-break spaces as spaces.
    text.replace(QChar::Nbsp, QLatin1Char(' '));
    QGuiApplication::clipboard()->setText(text, mode);
}

void InputController::paste_from(QClipboard::Mode mode)
{
    const QMimeData *data = QGuiApplication::clipboard()->mimeData(mode);
    if (!data || !data->hasText())
        return;
    QString text = data->text();
    // CRLF is replaced first so that it becomes one line feed, not two; a lone CR then becomes a
    // feed.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // Tested after the replacements, so only a text that is really empty is dropped.
    if (text.isEmpty())
        return;
    pane_.type(text);
}

void InputController::offer_primary_selection()
{
    // Cleared before copying, so a selection is offered once per release, not on each call.
    if (!primary_pending_)
        return;
    primary_pending_ = false;
    // Only where the clipboard has a selection mode, as on X11.
    if (pane_.selection().has_selection() && QGuiApplication::clipboard()->supportsSelection())
        copy_to(QClipboard::Selection);
}

// --- Input methods -------------------------------------------------------

void InputController::input_method(QInputMethodEvent *e)
{
    PaneControl &p = pane_;
    const bool changes = !e->commitString().isEmpty() || !e->preeditString().isEmpty()
        || e->replacementLength() > 0;
    // The selection is deleted only when the event changes text; an event that only sets
    // attributes leaves it.
    if (p.selection().has_selection() && changes)
        p.erase(p.selection().start(), p.selection().end(), EditKind::command);
    if (!e->commitString().isEmpty() || e->replacementLength() > 0) {
        const qsizetype size = p.store().size();
        // `replacementStart` counts from the cursor. Example: cursor 10, start -2, length 2, size
        // 50 gives from 8 and removed 2; a commit of "ab" then leaves the cursor at 10.
        const qsizetype from
            = std::clamp<qsizetype>(p.selection().position() + e->replacementStart(), 0, size);
        const qsizetype removed = std::clamp<qsizetype>(e->replacementLength(), 0, size - from);
        p.edit(from, removed, e->commitString(), EditKind::typing);
        p.selection().collapse(from + e->commitString().size());
    }
    preedit_ = e->preeditString();
    // The composed text's cursor stands at its end unless a Cursor attribute places it.
    preedit_cursor_ = int(preedit_.size());
    for (const QInputMethodEvent::Attribute &a : e->attributes()) {
        if (a.type == QInputMethodEvent::Cursor)
            preedit_cursor_ = a.start;
    }
    // The cursor and the view are refreshed even when only the preedit changed, since it is
    // painted at the cursor.
    p.cursor_changed(true);
    p.surface()->update();
    e->accept();
}

QVariant InputController::input_method_query(Qt::InputMethodQuery query) const
{
    const PaneControl &p = pane_;
    const TextStore &store = p.store();
    const qsizetype at = p.selection().position();
    const qsizetype line = store.line_of(at);
    const qsizetype start = store.line_start(line);
    // Around the cursor, not all of a long line.
    const qsizetype from = std::max(start, at - 512);
    const qsizetype to = std::min(start + store.line_length(line), at + 512);
    switch (query) {
    case Qt::ImEnabled:
        return true;
    case Qt::ImCursorRectangle:
        // The rectangle is moved by the surface's position into the pane's coordinates.
        return QRect(p.cursor_rect(p.selection().position()).translated(p.surface()->pos()));
    case Qt::ImFont:
        return p.surface()->font();
    case Qt::ImCursorPosition:
        return int(at - from);
    case Qt::ImAnchorPosition:
        // An anchor outside the window is clamped to its edge.
        return int(std::clamp(p.selection().anchor(), from, to) - from);
    case Qt::ImSurroundingText:
        return store.text(from, to - from);
    case Qt::ImCurrentSelection:
        return store.text(p.selection().start(),
            std::min<qsizetype>(p.selection().end() - p.selection().start(), 4096));
    case Qt::ImAbsolutePosition:
        return qlonglong(at);
    case Qt::ImTextBeforeCursor:
        return store.text(from, at - from);
    case Qt::ImTextAfterCursor:
        return store.text(at, to - at);
    case Qt::ImHints:
        return int(Qt::ImhMultiLine | Qt::ImhNoPredictiveText);
    default:
        return QVariant();
    }
}

} // namespace pagewright
