#include "app/builder.h"

#include "app/prompter.h"
#include "view/editor_pane.h"
#include "view/line_gutter.h"

#include <QKeySequence>
#include <QSettings>
#include <QShortcut>
#include <QStringList>

#include <algorithm>
#include <limits>

namespace pagewright {

namespace {

const QString line_numbers_key = QStringLiteral("view/line_numbers");

// The platform's keys for a command of the pane, as its menus would show them.
QString keys_of(QKeySequence::StandardKey key)
{
    QStringList names;
    for (const QKeySequence &sequence : QKeySequence::keyBindings(key))
        names.append(sequence.toString(QKeySequence::NativeText));
    return names.join(QStringLiteral(" or "));
}

} // namespace

void ProfessionalHTMLBuilder::setup_keys()
{
    // On the window, so that they work wherever its focus is; the pane lets
    // every key with Ctrl that it does not use itself through to them.
    const auto bind = [this](const QList<QKeySequence> &keys, Action action, bool repeats) {
        auto *shortcut = new QShortcut(root);
        shortcut->setKeys(keys);
        shortcut->setContext(Qt::WindowShortcut);
        shortcut->setAutoRepeat(repeats);
        connect(shortcut, &QShortcut::activated, this, [this, action] { (this->*action)(); });
    };
    bind({ QKeySequence(Qt::CTRL | Qt::Key_O) }, &ProfessionalHTMLBuilder::open_file, false);
    bind({ QKeySequence(Qt::CTRL | Qt::Key_S) }, &ProfessionalHTMLBuilder::save_to_current_page,
        false);
    bind({ QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S) }, &ProfessionalHTMLBuilder::save, false);
    bind({ QKeySequence(Qt::CTRL | Qt::Key_G) }, &ProfessionalHTMLBuilder::go_to_line, false);
    // Ctrl+= as well: the key that gives "+" with Shift, pressed without it.
    bind({ QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal) },
        &ProfessionalHTMLBuilder::zoom_in, true);
    bind({ QKeySequence(Qt::CTRL | Qt::Key_Minus) }, &ProfessionalHTMLBuilder::zoom_out, true);
    bind({ QKeySequence(Qt::CTRL | Qt::Key_0) }, &ProfessionalHTMLBuilder::zoom_reset, false);
    bind({ QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_P) },
        &ProfessionalHTMLBuilder::toggle_live_preview, false);
    bind({ QKeySequence(Qt::Key_F11) }, &ProfessionalHTMLBuilder::toggle_line_numbers, false);
    line_numbers->set_shown(view_settings().value(line_numbers_key, true).toBool());
}

QString ProfessionalHTMLBuilder::key_hint(Action action)
{
    if (action == &ProfessionalHTMLBuilder::open_file)
        return QStringLiteral("Open a page (Ctrl+O)");
    if (action == &ProfessionalHTMLBuilder::save)
        return QStringLiteral("Save under a name you choose (Ctrl+Shift+S). "
                              "Ctrl+S saves to the page last opened or saved.");
    if (action == &ProfessionalHTMLBuilder::preview)
        return QStringLiteral("Open the page in your web browser. "
                              "Ctrl+Alt+P shows the live preview beside the code.");
    if (action == &ProfessionalHTMLBuilder::undo_action)
        return QStringLiteral("Undo (%1)").arg(keys_of(QKeySequence::Undo));
    if (action == &ProfessionalHTMLBuilder::redo_action)
        return QStringLiteral("Redo (%1)").arg(keys_of(QKeySequence::Redo));
    return QString();
}

void ProfessionalHTMLBuilder::go_to_line()
{
    const int lines = int(
        std::min<qsizetype>(text_area->store().line_count(), std::numeric_limits<int>::max()));
    const std::optional<int> line = prompter().ask_integer(
        QStringLiteral("Go to Line"), QStringLiteral("Line (1 to %1):").arg(lines), 1, lines);
    // The real prompt keeps to its bounds; anything else is taken as no answer.
    if (!line || *line < 1 || *line > lines)
        return;
    const qsizetype start = text_area->store().line_start(*line - 1);
    text_area->set_cursor_keeping_view(start, start);
    text_area->centre_on(start);
    // A selection given up is repainted even when the view did not move.
    text_area->viewport()->update();
    text_area->setFocus();
}

void ProfessionalHTMLBuilder::toggle_line_numbers()
{
    line_numbers->set_shown(!line_numbers->is_shown());
    view_settings().setValue(line_numbers_key, line_numbers->is_shown());
}

void ProfessionalHTMLBuilder::zoom_in() { text_area->zoom_by(1); }

void ProfessionalHTMLBuilder::zoom_out() { text_area->zoom_by(-1); }

void ProfessionalHTMLBuilder::zoom_reset() { text_area->reset_zoom(); }

} // namespace pagewright
