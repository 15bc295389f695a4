#include "view/pane_accessible.h"

#include "view/editor_pane.h"

#include <QAccessible>
#include <QAccessibleEditableTextInterface>
#include <QAccessibleTextInterface>
#include <QAccessibleWidget>
#include <QScrollBar>

#include <algorithm>

namespace pagewright {

class PaneAccessible : public QAccessibleWidget,
                       public QAccessibleTextInterface,
                       public QAccessibleEditableTextInterface
{
public:
    explicit PaneAccessible(QWidget *widget)
        : QAccessibleWidget(widget, QAccessible::EditableText)
    {
    }

    EditorPane *pane() const { return static_cast<EditorPane *>(widget()); }

    // The widget's name and description, beside the text interface's text.
    using QAccessibleWidget::text;

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        if (type == QAccessible::EditableTextInterface)
            return static_cast<QAccessibleEditableTextInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.editable = true;
        s.multiLine = true;
        s.selectableText = true;
        return s;
    }

    // QAccessibleTextInterface
    void selection(int index, int *start, int *end) const override
    {
        *start = *end = 0;
        if (index == 0 && pane()->has_selection()) {
            *start = int(pane()->selection_start());
            *end = int(pane()->selection_end());
        }
    }
    int selectionCount() const override { return pane()->has_selection() ? 1 : 0; }
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int index) override
    {
        if (index == 0)
            pane()->set_selection(pane()->cursor_position(), pane()->cursor_position());
    }
    void setSelection(int index, int start, int end) override
    {
        if (index == 0)
            pane()->set_selection(start, end);
    }
    int cursorPosition() const override { return int(pane()->cursor_position()); }
    void setCursorPosition(int position) override { pane()->set_selection(position, position); }
    QString text(int start, int end) const override
    {
        const TextStore &store = pane()->store();
        start = std::clamp<int>(start, 0, int(store.size()));
        end = std::clamp<int>(end < 0 ? int(store.size()) : end, start, int(store.size()));
        return store.text(start, end - start);
    }
    int characterCount() const override { return int(pane()->store().size()); }
    QRect characterRect(int offset) const override
    {
        EditorPane *p = pane();
        const QRect box = p->character_box(offset);
        return QRect(p->viewport()->mapToGlobal(box.topLeft()), box.size());
    }
    int offsetAtPoint(const QPoint &point) const override
    {
        return int(pane()->offset_at(pane()->viewport()->mapFromGlobal(point)));
    }
    void scrollToSubstring(int start, int end) override
    {
        pane()->set_selection(pane()->anchor(), pane()->cursor_position());
        Q_UNUSED(end);
        pane()->centre_on(start);
    }
    QString attributes(int offset, int *start, int *end) const override
    {
        *start = *end = offset;
        return QString();
    }

    // QAccessibleEditableTextInterface
    void deleteText(int start, int end) override { replaceText(start, end, QString()); }
    void insertText(int offset, const QString &text) override { replaceText(offset, offset, text); }
    void replaceText(int start, int end, const QString &text) override
    {
        pane()->set_selection(start, end);
        pane()->replace_selection(text);
    }
};

namespace {

QAccessibleInterface *pane_factory(const QString &class_name, QObject *object)
{
    if (object && object->isWidgetType()
        && class_name == QLatin1String(EditorPane::staticMetaObject.className()))
        return new PaneAccessible(static_cast<QWidget *>(object));
    return nullptr;
}

} // namespace

void install_pane_accessibility()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(pane_factory);
}

void notify_accessibility_of_edit(
    EditorPane *pane, qsizetype from, qsizetype removed, qsizetype added)
{
    // The removed text is gone from the store; its length is what the
    // listeners learn of it.
    if (removed > 0) {
        QAccessibleTextRemoveEvent gone(pane, int(from), QString(removed, QLatin1Char(' ')));
        QAccessible::updateAccessibility(&gone);
    }
    if (added > 0) {
        QAccessibleTextInsertEvent came(pane, int(from), pane->store().text(from, added));
        QAccessible::updateAccessibility(&came);
    }
}

void notify_accessibility_of_cursor(EditorPane *pane)
{
    QAccessibleTextCursorEvent moved(pane, int(pane->cursor_position()));
    QAccessible::updateAccessibility(&moved);
    if (pane->has_selection()) {
        QAccessibleTextSelectionEvent selected(
            pane, int(pane->selection_start()), int(pane->selection_end()));
        selected.setCursorPosition(int(pane->cursor_position()));
        QAccessible::updateAccessibility(&selected);
    }
}

} // namespace pagewright
