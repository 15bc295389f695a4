/*
 * Draws the line numbers in a widget laid over the pane's left margin, sized from the line count's
 * digits and the pane's font. relayout() sets that margin and the widget's geometry and runs at
 * construction, on show or hide, on the pane's font change, on the viewport's resize, and when a
 * multi-line change alters the digit count. Repaints stay narrow: a caret move repaints two rows,
 * and a line-count change with the same digit count repaints only from the shorter count down. A
 * left press, or a drag with the button held, selects whole lines from an anchor line that Shift
 * leaves in place.
 */
#include "view/line_gutter.h"

#include "view/editor_pane.h"
#include "view/pane_painter.h"

#include <QEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

namespace pagewright {

namespace {

// width_for adds it twice; paintEvent right-aligns the numbers inside width() - padding.
constexpr int padding = 6; // either side of the numbers

} // namespace

const QColor LineGutter::number_colour(0x85, 0x85, 0x85);
const QColor LineGutter::caret_line_colour(0x2a, 0x2d, 0x2e);

LineGutter::LineGutter(EditorPane *pane)
    : QWidget(pane)
    , pane_(pane)
    , viewport_(pane->viewport())
{
    setObjectName(QStringLiteral("line_numbers"));
    setAccessibleName(QStringLiteral("Line numbers"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::ArrowCursor);
    pane->installEventFilter(this);
    viewport_->installEventFilter(this);
    connect(pane->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { update(); });
    connect(pane, &EditorPane::cursor_moved, this, &LineGutter::caret_moved);
    // The numbers shown stay where they are when lines come or go: only the
    // rows past the end of the shorter text change.
    pane->document().watch(WatchOrder::view, this, [this](const TextChange &change) {
        // An edit inside one line leaves the line count as it was.
        if (change.one_line)
            return;
        const Line lines = pane_->store().line_count();
        // Going from 120 lines to 118 keeps three digits and repaints from row 118 down, so that
        // rows 119 and 120 are cleared.
        if (digits(lines) != digits_)
            relayout();
        else
            update_from(std::min(lines, lines_));
        // Set after update_from, which needs the old count; relayout sets it too.
        lines_ = lines;
    });
    relayout();
}

int LineGutter::digits(Line lines)
{
    int count = 1;
    // 1234 runs the loop three times (1234, 123, 12), giving 4; 0 gives 1.
    for (Line rest = lines; rest >= 10; rest /= 10)
        ++count;
    return count;
}

int LineGutter::width_for(Line lines, const QFont &font)
{
    const QFontMetrics metrics(font);
    return std::max(2, digits(lines)) * metrics.horizontalAdvance(u'0') + 2 * padding;
}

void LineGutter::set_shown(bool shown)
{
    shown_ = shown;
    relayout();
}

void LineGutter::relayout()
{
    lines_ = pane_->store().line_count();
    digits_ = digits(lines_);
    // Hidden, the gutter asks for width 0, so the margin goes back to the text.
    const int width = shown_ ? width_for(pane_->store().line_count(), pane_->font()) : 0;
    pane_->set_left_margin(width);
    const QRect contents = pane_->contentsRect();
    setGeometry(contents.left(), contents.top(), width, pane_->viewport()->height());
    setVisible(shown_);
    update();
}

void LineGutter::caret_moved()
{
    const Line line = pane_->store().line_of(pane_->cursor_position());
    // Typing within one line returns here and repaints nothing.
    if (line == caret_line_)
        return;
    // The old row is repainted first so that its highlight is cleared.
    update_row(caret_line_);
    caret_line_ = line;
    update_row(caret_line_);
}

int LineGutter::row_top(Line line) const
{
    return PanePainter::margin + int(line - pane_->first_shown_line()) * pane_->line_height();
}

void LineGutter::update_row(Line line)
{
    // A line above the first shown one would have a negative top and is not on screen.
    if (line >= pane_->first_shown_line())
        update(0, row_top(line), width(), pane_->line_height());
}

void LineGutter::update_from(Line line)
{
    // A line scrolled above the view means every visible row may change, so painting starts at the
    // top.
    const int top = line < pane_->first_shown_line() ? 0 : row_top(line);
    if (top < height())
        update(0, top, width(), height() - top);
}

bool LineGutter::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == pane_ && event->type() == QEvent::FontChange)
        || (watched == viewport_ && event->type() == QEvent::Resize))
        relayout();
    // The event then goes on, so the pane and viewport still handle it.
    return QWidget::eventFilter(watched, event);
}

void LineGutter::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), PanePainter::base_colour);
    painter.setFont(pane_->font());
    const int height = pane_->line_height();
    const Line first = pane_->first_shown_line();
    const Line lines = pane_->store().line_count();
    for (Line line = first; line < lines; ++line) {
        const int y = row_top(line);
        if (y > event->rect().bottom())
            break;
        // Rows wholly above the repainted rectangle are skipped; the loop ends past its bottom.
        if (y + height < event->rect().top())
            continue;
        const bool caret = line == caret_line_;
        if (caret)
            painter.fillRect(QRect(0, y, width(), height), caret_line_colour);
        painter.setPen(caret ? PanePainter::text_colour : number_colour);
        painter.drawText(QRect(0, y, width() - padding, height), Qt::AlignRight | Qt::AlignTop,
            QString::number(line + 1));
    }
}

Line LineGutter::line_at(int y) const
{
    // Keeps the division from hitting zero.
    const int height = std::max(1, pane_->line_height());
    // A y inside the top margin counts as the first shown row.
    const Line shown = (std::max(0, y - PanePainter::margin)) / height;
    return std::min<Line>(pane_->first_shown_line() + shown, pane_->store().line_count() - 1);
}

void LineGutter::select_lines(Line line)
{
    const TextStore &store = pane_->store();
    const Line from = std::min(anchor_line_, line);
    const Line to = std::max(anchor_line_, line);
    // The whole line with its line feed, as a triple click takes it; the
    // last line has none.
    const Offset start = store.line_start(from);
    const Offset end = to + 1 < store.line_count() ? store.line_start(to + 1) : store.size();
    // Where the user clicked stays in view: a line selected at the bottom
    // does not scroll the next one in.
    if (line >= anchor_line_)
        pane_->set_cursor_keeping_view(start, end);
    else
        pane_->set_cursor_keeping_view(end, start);
    pane_->viewport()->update();
}

void LineGutter::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const Line line = line_at(event->position().toPoint().y());
    // Shift keeps the earlier anchor, so the click extends the selection.
    if (!(event->modifiers() & Qt::ShiftModifier))
        anchor_line_ = line;
    select_lines(line);
    pane_->setFocus(Qt::MouseFocusReason);
}

void LineGutter::mouseMoveEvent(QMouseEvent *event)
{
    // buttons() gives the buttons held during the move; button() would name none.
    if (event->buttons() & Qt::LeftButton)
        select_lines(line_at(event->position().toPoint().y()));
}

} // namespace pagewright
