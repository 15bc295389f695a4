/*
 * Shows completion names in a list view backed by a string model and never takes the focus.
 * show_names() fills the model, sizes the list to the widest name and at most eight rows, and
 * places it under the caret or above it. move_choice() and clicks change the current row.
 * currentChanged() then scrolls to that row and reports it to screen readers. names_ mirrors the
 * model's list for the size checks.
 */
#include "view/completion_popup.h"

#include <QAccessible>
#include <QAccessibleTableInterface>
#include <QScrollBar>
#include <QStringListModel>

#include <algorithm>

namespace pagewright {

namespace {

// More names than this scroll; show_names() and rows_shown() both cap at it.
constexpr int most_rows = 8;

} // namespace

CompletionPopup::CompletionPopup(QWidget *parent)
    : QListView(parent)
    , model_(new QStringListModel(this))
{
    setModel(model_);
    setFocusPolicy(Qt::NoFocus);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setUniformItemSizes(true);
    setAccessibleName(QStringLiteral("Completions"));
    setAccessibleDescription(QStringLiteral("Return or Tab takes the name, Escape closes the list"));
    setCursor(Qt::ArrowCursor);
    // The row is made current before picked(), so a handler reading chosen() gets the clicked
    // name.
    connect(this, &QListView::clicked, this, [this](const QModelIndex &index) {
        setCurrentIndex(index);
        emit picked();
    });
    hide();
}

void CompletionPopup::show_names(const QStringList &names, QPoint below, QPoint above)
{
    names_ = names;
    model_->setStringList(names);
    setCurrentIndex(model_->index(0));
    const QFontMetrics metrics(font());
    int widest = 0;
    for (const QString &name : names)
        widest = std::max(widest, metrics.horizontalAdvance(name));
    // A row height of at least 1 keeps the height arithmetic positive even when the view cannot
    // size a row.
    const int row = std::max(1, sizeHintForRow(0));
    const int rows = std::min<int>(most_rows, int(names.size()));
    const int frame = 2 * frameWidth();
    const int scroll = names.size() > most_rows ? verticalScrollBar()->sizeHint().width() : 0;
    const QWidget *area = parentWidget();
    // With a widest name of 100 and a frame width of 1, and no scroll bar, this gives 100 + 16 + 2
    // = 118, never more than the parent's width.
    const int width = std::min(widest + 16 + frame + scroll, area->width());
    const int height = rows * row + frame;
    // Keeps the list inside the parent: a parent 300 wide, a width of 118 and x 250 give x 182.
    int x = std::clamp(below.x(), 0, std::max(0, area->width() - width));
    int y = below.y();
    // Moves above only when the list overflows below and fits above; otherwise it stays below.
    if (y + height > area->height() && above.y() - height >= 0)
        y = above.y() - height;
    setGeometry(x, y, width, height);
    scrollToTop();
    show();
    raise();
    // Runs after show(), since announce() does nothing while the list is hidden.
    announce(currentIndex());
}

QString CompletionPopup::chosen() const
{
    const QModelIndex index = currentIndex();
    return index.isValid() ? index.data().toString() : QString();
}

void CompletionPopup::move_choice(int rows)
{
    if (names_.isEmpty())
        return;
    // With 5 names at row 3, moving by 8 stops at row 4.
    const int row = std::clamp(currentIndex().row() + rows, 0, int(names_.size()) - 1);
    setCurrentIndex(model_->index(row));
}

int CompletionPopup::rows_shown() const { return std::min<int>(most_rows, int(names_.size())); }

void CompletionPopup::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QListView::currentChanged(current, previous);
    scrollTo(current);
    announce(current);
}

void CompletionPopup::announce(const QModelIndex &current)
{
    // The list has no focus, so Qt does not tell screen readers of the choice.
    if (!QAccessible::isActive() || !current.isValid() || !isVisible())
        return;
    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(this);
    QAccessibleTableInterface *table = list ? list->tableInterface() : nullptr;
    QAccessibleInterface *item = table ? table->cellAt(current.row(), 0) : nullptr;
    // Without a table interface, the row number serves as the child index.
    const int child = item ? list->indexOfChild(item) : current.row();
    for (QAccessible::Event type : { QAccessible::Focus, QAccessible::Selection }) {
        QAccessibleEvent event(this, type);
        event.setChild(child);
        QAccessible::updateAccessibility(&event);
    }
}

} // namespace pagewright
