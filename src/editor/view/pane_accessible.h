#pragma once

// Screen readers meet a pane as an editable text: its text, caret and
// selection through Qt's accessibility interfaces, read and changed through
// the pane's PaneControl.

#include "text/selection_model.h"
#include "text/text_store.h"

#include <QtGlobal>

class QObject;
class QWidget;

namespace pagewright {

class PaneControl;

// `pane` answers assistive technology through `control` for as long as it lives.
void make_accessible(QWidget *pane, PaneControl &control);
// Tell assistive technology what changed; only called while it listens.
void notify_accessibility_of_edit(
    QObject *pane, const TextStore &store, Offset from, qsizetype removed, qsizetype added);
void notify_accessibility_of_cursor(QObject *pane, const SelectionModel &selection);

} // namespace pagewright
