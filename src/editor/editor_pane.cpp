#include "editor/editor_pane.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>

namespace pagewright {

EditorPane::EditorPane(QWidget *parent)
    : QPlainTextEdit(parent)
{
    setFont(QFont(QStringLiteral("Courier New"), 12));
    QPalette colours = palette();
    colours.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
    colours.setColor(QPalette::Text, QColor(0xd4, 0xd4, 0xd4));
    setPalette(colours);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setUndoRedoEnabled(true);
}

QString whole_text_of(const QTextDocument &document)
{
    QString text = document.toRawText();
    // Blocks are separated by U+2029 in the raw text; every other character,
    // non-breaking spaces included, is kept as it is.
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    text += QLatin1Char('\n');
    return text;
}

QString EditorPane::whole_text() const
{
    return whole_text_of(*document());
}

void EditorPane::insert_at_cursor(const QString &text)
{
    QTextCursor cursor = textCursor();
    // Inserting through a cursor with a selection would replace it; collapse
    // to the insertion point so the selected characters stay.
    cursor.clearSelection();
    cursor.insertText(text);
    setTextCursor(cursor);
}

void EditorPane::replace_all(const QString &text)
{
    QTextCursor cursor(document());
    cursor.beginEditBlock();
    cursor.select(QTextCursor::Document);
    cursor.removeSelectedText();
    cursor.insertText(text);
    cursor.endEditBlock();
    setTextCursor(cursor);
}

void EditorPane::keyReleaseEvent(QKeyEvent *event)
{
    QPlainTextEdit::keyReleaseEvent(event);
    emit keyReleased();
}

void EditorPane::mousePressEvent(QMouseEvent *event)
{
    QPlainTextEdit::mousePressEvent(event);
    if (event->button() == Qt::RightButton || event->button() == Qt::MiddleButton)
        emit menuRequested(event);
}

void EditorPane::contextMenuEvent(QContextMenuEvent *event)
{
    // Only the program's own menu appears; it opens on the button press.
    event->accept();
}

} // namespace pagewright
