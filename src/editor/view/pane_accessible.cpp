/*
 * Presents a pane to Qt accessibility as an editable multi-line text. A factory, installed once,
 * builds a PaneAccessible for each widget that make_accessible registered, and that interface
 * reads and edits everything through the pane's PaneControl. The widget-to-control map is the
 * state registration and the factory share, and an entry leaves it when its widget is destroyed.
 * Changes to the document reach assistive technology as removal and insertion events, and cursor
 * moves as cursor and selection events.
 */
#include "view/pane_accessible.h"

#include "view/pane_control.h"

#include <QAccessible>
#include <QAccessibleEditableTextInterface>
#include <QAccessibleTextInterface>
#include <QAccessibleWidget>
#include <QWidget>

#include <unordered_map>

#include <algorithm>

namespace pagewright {

class PaneAccessible : public QAccessibleWidget,
                       public QAccessibleTextInterface,
                       public QAccessibleEditableTextInterface
{
public:
    PaneAccessible(QWidget *widget, PaneControl &control)
        : QAccessibleWidget(widget, QAccessible::EditableText)
        , control_(control)
    {
    }

    PaneControl *pane() const { return &control_; }

    // The widget's name and description, beside the text interface's text.
    using QAccessibleWidget::text;

    // Hands out this object as the text and editable-text interfaces, so both answer from the same
    // pane; every other type is the widget's.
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
        const SelectionModel &selection = pane()->selection();
        // There is at most one selection: any index but 0, or no selection at all, reports the
        // empty range 0 to 0.
        if (index == 0 && selection.has_selection()) {
            *start = int(selection.start());
            *end = int(selection.end());
        }
    }
    int selectionCount() const override { return pane()->selection().has_selection() ? 1 : 0; }
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int index) override
    {
        // Collapses the selection onto the cursor, so the caret stays where it was.
        if (index == 0)
            pane()->set_selection(pane()->selection().position(), pane()->selection().position());
    }
    void setSelection(int index, int start, int end) override
    {
        if (index == 0)
            pane()->set_selection(start, end);
    }
    int cursorPosition() const override { return int(pane()->selection().position()); }
    void setCursorPosition(int position) override { pane()->set_selection(position, position); }
    QString text(int start, int end) const override
    {
        const TextStore &store = pane()->store();
        // Offsets are clamped to the store, and a negative end means the end of the text: text(3,
        // -1) on a 10-unit store gives the units from 3 to 10.
        start = std::clamp<int>(start, 0, int(store.size()));
        end = std::clamp<int>(end < 0 ? int(store.size()) : end, start, int(store.size()));
        return store.text(start, end - start);
    }
    int characterCount() const override { return int(pane()->store().size()); }
    QRect characterRect(int offset) const override
    {
        const QRect box = pane()->character_box(offset);
        // The box is in the surface's coordinates; the interface wants the screen's.
        return QRect(pane()->surface()->mapToGlobal(box.topLeft()), box.size());
    }
    int offsetAtPoint(const QPoint &point) const override
    {
        return int(pane()->offset_at(pane()->surface()->mapFromGlobal(point)));
    }
    void scrollToSubstring(int start, int end) override
    {
        pane()->set_selection(pane()->selection().anchor(), pane()->selection().position());
        Q_UNUSED(end);
        // Only `start` is brought into view, centred.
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
        // Edits go through the selection so that they are ordinary pane edits, the view staying
        // put; the selection is left on the edited range.
        pane()->set_selection(start, end);
        pane()->replace_selection(text);
    }

private:
    PaneControl &control_;
};

namespace {

// The panes that answer, by widget.
std::unordered_map<const QObject *, PaneControl *> &panes()
{
    // A function-local static, so the map exists whenever the factory is first asked.
    static std::unordered_map<const QObject *, PaneControl *> known;
    return known;
}

QAccessibleInterface *pane_factory(const QString &class_name, QObject *object)
{
    Q_UNUSED(class_name);
    // Widgets not registered here get nullptr, which leaves them to Qt's other factories.
    const auto found = panes().find(object);
    if (found == panes().end())
        return nullptr;
    return new PaneAccessible(static_cast<QWidget *>(object), *found->second);
}

} // namespace

void make_accessible(QWidget *pane, PaneControl &control, const Document &document)
{
    // The factory is installed once, with the first pane, whatever number of panes follow.
    static bool installed = false;
    if (!installed) {
        installed = true;
        QAccessible::installFactory(pane_factory);
    }
    panes()[pane] = &control;
    // Without this, the factory could build an interface over a control whose widget is gone.
    QObject::connect(pane, &QObject::destroyed, [pane] { panes().erase(pane); });
    document.watch(WatchOrder::listener, pane, [pane, &document](const TextChange &change) {
        // No accessibility client listening: no events are built.
        if (!QAccessible::isActive())
            return;
        // The removed text is gone from the store; its length is what the
        // listeners learn of it.
        if (change.removed > 0) {
            // Spaces of the removed length stand for the text that is gone.
            QAccessibleTextRemoveEvent gone(
                pane, int(change.from), QString(change.removed, QLatin1Char(' ')));
            QAccessible::updateAccessibility(&gone);
        }
        if (change.added > 0) {
            // The inserted text is read back from the store over the change's range.
            QAccessibleTextInsertEvent came(
                pane, int(change.from), document.store().text(change.from, change.added));
            QAccessible::updateAccessibility(&came);
        }
    });
}

void notify_accessibility_of_cursor(QObject *pane, const SelectionModel &selection)
{
    // The cursor event always goes out; a selection event follows only when something is selected,
    // carrying the cursor so the client knows which end moves.
    QAccessibleTextCursorEvent moved(pane, int(selection.position()));
    QAccessible::updateAccessibility(&moved);
    if (selection.has_selection()) {
        QAccessibleTextSelectionEvent selected(pane, int(selection.start()), int(selection.end()));
        selected.setCursorPosition(int(selection.position()));
        QAccessible::updateAccessibility(&selected);
    }
}

} // namespace pagewright
