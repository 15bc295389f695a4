#include "editor/editor_pane.h"

#include "editor/highlighter.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFontInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>
#include <cmath>

namespace pagewright {

namespace {

// Courier New, with emoji taken from the colour emoji font before the
// monochrome fonts that have some of them too. Qt passes over a family it
// cannot find by name, so the font that stands in for Courier New is named
// next, or the emoji font would draw the Latin text.
QFont editor_font()
{
    QFont font(QStringLiteral("Courier New"), 12);
    QStringList families = { QStringLiteral("Courier New") };
    const QString stand_in = QFontInfo(font).family();
    if (!families.contains(stand_in))
        families.append(stand_in);
    families.append(QStringLiteral("Noto Color Emoji"));
    font.setFamilies(families);
    return font;
}

} // namespace

EditorPane::EditorPane(QWidget *parent)
    : QPlainTextEdit(parent)
{
    // The colouring works hand in hand with the document's layout.
    auto *document = new QTextDocument(this);
    document->setDocumentLayout(new ColouringLayout(document));
    setDocument(document);
    setFont(editor_font());
    QPalette colours = palette();
    colours.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
    colours.setColor(QPalette::Text, QColor(0xd4, 0xd4, 0xd4));
    setPalette(colours);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setUndoRedoEnabled(true);
    setCursorWidth(0);
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, &EditorPane::restart_blink);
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

QString EditorPane::whole_text() const { return whole_text_of(*document()); }

EditorPane::KeepView::KeepView(EditorPane *pane)
    : pane_(pane)
    , vertical_(pane->verticalScrollBar()->value())
    , horizontal_(pane->horizontalScrollBar()->value())
{
}

EditorPane::KeepView::~KeepView()
{
    pane_->verticalScrollBar()->setValue(vertical_);
    pane_->horizontalScrollBar()->setValue(horizontal_);
}

void EditorPane::set_cursor_keeping_view(const QTextCursor &cursor)
{
    KeepView keep(this);
    setTextCursor(cursor);
}

void EditorPane::insert_at_cursor(const QString &text)
{
    KeepView keep(this);
    QTextCursor cursor = textCursor();
    // Inserting through a cursor with a selection would replace it; collapse
    // to the insertion point so the selected characters stay.
    cursor.clearSelection();
    cursor.insertText(text);
    setTextCursor(cursor);
}

void EditorPane::replace_all(const QString &text)
{
    KeepView keep(this);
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

std::pair<int, int> EditorPane::shown_blocks() const
{
    const QTextBlock top = firstVisibleBlock();
    const int first = top.isValid() ? top.blockNumber() : 0;
    // Lines never wrap, so a block is one line; a line with taller glyphs
    // only means fewer are shown.
    const int lines = viewport()->height() / std::max(1, fontMetrics().lineSpacing()) + 1;
    return { first, std::min(first + lines, document()->blockCount() - 1) };
}

void EditorPane::repaint_blocks(int first, int last)
{
    const auto [top, bottom] = shown_blocks();
    first = std::max(first, top);
    last = std::min(last, bottom);
    if (first > last)
        return;
    const QPointF offset = contentOffset();
    const QRectF from
        = blockBoundingGeometry(document()->findBlockByNumber(first)).translated(offset);
    const QRectF to = blockBoundingGeometry(document()->findBlockByNumber(last)).translated(offset);
    const int y = static_cast<int>(std::floor(from.top()));
    const QRect area(0, y, viewport()->width(), static_cast<int>(std::ceil(to.bottom())) - y + 1);
    if (painting_)
        repaint_later_ += area;
    else
        viewport()->update(area);
}

void EditorPane::paintEvent(QPaintEvent *event)
{
    // Whatever is painted carries its colours first.
    const auto [first, last] = shown_blocks();
    painting_ = true;
    emit aboutToPaint(first, last);
    painting_ = false;
    QPlainTextEdit::paintEvent(event);
    if (!repaint_later_.isEmpty()) {
        const QRegion rest = repaint_later_ - event->region();
        repaint_later_ = QRegion();
        if (!rest.isEmpty())
            viewport()->update(rest);
    }
    if (!cursor_shown_)
        return;
    const QRect r = cursorRect();
    QPainter painter(viewport());
    painter.fillRect(QRect(r.left(), r.top(), 1, r.height()), Qt::white);
}

void EditorPane::showEvent(QShowEvent *event)
{
    // Qt scrolls to the cursor when the pane is first shown; the page opens at
    // its top instead, whatever the cursor.
    KeepView keep(this);
    QPlainTextEdit::showEvent(event);
}

void EditorPane::focusInEvent(QFocusEvent *event)
{
    QPlainTextEdit::focusInEvent(event);
    restart_blink();
}

void EditorPane::focusOutEvent(QFocusEvent *event)
{
    QPlainTextEdit::focusOutEvent(event);
    blink_timer_.stop();
    cursor_shown_ = false;
    update_cursor_area();
}

void EditorPane::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != blink_timer_.timerId()) {
        QPlainTextEdit::timerEvent(event);
        return;
    }
    cursor_shown_ = !cursor_shown_;
    update_cursor_area();
}

void EditorPane::restart_blink()
{
    if (!hasFocus())
        return;
    cursor_shown_ = true;
    const int flash = QApplication::cursorFlashTime();
    if (flash >= 2)
        blink_timer_.start(flash / 2, this);
    else
        blink_timer_.stop();
    update_cursor_area();
}

void EditorPane::update_cursor_area()
{
    // Repaint where the cursor was and where it is now.
    viewport()->update(last_cursor_rect_);
    last_cursor_rect_ = cursorRect().adjusted(-1, 0, 1, 0);
    viewport()->update(last_cursor_rect_);
}

// Only the snippet's first line is indented; its other lines go in as the
// snippet holds them.
QString framed_snippet(const QString &snippet)
{
    return QStringLiteral("\n        ") + snippet + QLatin1Char('\n');
}

} // namespace pagewright
