#pragma once

// The list of names the caret may complete with, shown under the caret. It
// never takes the keyboard focus: the pane keeps the keys and hands the list
// the few it uses (Up, Down, Page Up, Page Down); screen readers hear of the
// name chosen through accessibility events of the list's own.

#include <QListView>
#include <QStringList>

class QStringListModel;

namespace pagewright {

class CompletionPopup : public QListView
{
    Q_OBJECT

public:
    explicit CompletionPopup(QWidget *parent);

    // Shows `names`, the first chosen, with its top left at `below` or, where
    // the parent has no room under it, its bottom left at `above`.
    void show_names(const QStringList &names, QPoint below, QPoint above);
    const QStringList &names() const { return names_; }
    QString chosen() const;
    // Moves the choice by `rows`, stopping at either end.
    void move_choice(int rows);
    int rows_shown() const;

signals:
    // A name was clicked.
    void picked();

protected:
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;

private:
    void announce(const QModelIndex &current);

    QStringListModel *model_;
    QStringList names_;
};

} // namespace pagewright
