#pragma once

#include <QtGlobal>

namespace pagewright {

class EditorPane;

// Screen readers meet the pane as an editable text: its text, caret and
// selection through Qt's accessibility interfaces.
void install_pane_accessibility();
// Tell assistive technology what changed; only called while it listens.
void notify_accessibility_of_edit(
    EditorPane *pane, qsizetype from, qsizetype removed, qsizetype added);
void notify_accessibility_of_cursor(EditorPane *pane);

} // namespace pagewright
