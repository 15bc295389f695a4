#include "app/builder.h"
#include "find/find_bar.h"
#include "view/editor_pane.h"

#include <QGridLayout>
#include <QShortcut>
#include <QVBoxLayout>

namespace pagewright {

void ProfessionalHTMLBuilder::setup_find()
{
    // The pane's cell holds the pane and, under it, the find bar. While the
    // bar is hidden the pane fills the cell exactly as it filled it alone.
    auto *grid = static_cast<QGridLayout *>(root->layout());
    auto *cell = new QWidget(root);
    cell->setObjectName(QStringLiteral("editor_cell"));
    auto *column = new QVBoxLayout(cell);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    grid->removeWidget(text_area);
    text_area->setParent(cell);
    column->addWidget(text_area, 1);
    find_bar = new FindBar(text_area, cell);
    find_bar->hide();
    column->addWidget(find_bar);
    grid->addWidget(cell, 0, 1);

    const auto key = [this](const QKeySequence &keys, void (FindBar::*command)()) {
        auto *shortcut = new QShortcut(keys, root);
        connect(shortcut, &QShortcut::activated, find_bar, command);
    };
    key(QKeySequence(Qt::CTRL | Qt::Key_F), &FindBar::open_find);
    key(QKeySequence(Qt::CTRL | Qt::Key_H), &FindBar::open_replace);
    key(QKeySequence(Qt::Key_F3), &FindBar::find_next);
    key(QKeySequence(Qt::SHIFT | Qt::Key_F3), &FindBar::find_previous);
    // Escape closes the bar from the pane too; the pane has no use of its own for it.
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), text_area);
    escape->setContext(Qt::WidgetShortcut);
    connect(escape, &QShortcut::activated, find_bar, &FindBar::close_bar);
}

} // namespace pagewright
