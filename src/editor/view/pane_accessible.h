#pragma once

// Screen readers meet a pane as an editable text: its text, caret and
// selection through Qt's accessibility interfaces, read and changed through
// the pane's PaneControl.

#include "text/document.h"
#include "text/selection_model.h"
#include "text/text_store.h"

#include <QtGlobal>

class QObject;
class QWidget;

namespace pagewright {

class PaneControl;

// `pane` answers assistive technology through `control` for as long as it
// lives, and tells it of every change to `document`.
void make_accessible(QWidget *pane, PaneControl &control, const Document &document);
// Tell assistive technology where the cursor and the selection are now.
void notify_accessibility_of_cursor(QObject *pane, const SelectionModel &selection);

} // namespace pagewright
