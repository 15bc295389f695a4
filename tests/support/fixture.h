#pragma once

#include "app/builder.h"
#include "colour_maps.h"
#include "scripted_prompter.h"
#include "syntax/highlighter.h"
#include "view/editor_pane.h"

#include <QDir>
#include <QFile>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <memory>

namespace pagewright::testing {

// A whole application object on an offscreen window, with scripted prompts,
// started in a temporary working directory that it leaves on destruction.
// Its recovery copies go to the folder "state" there, never to the user's.
// `Prompts` may be a ScriptedPrompter that records more.
template <typename Prompts = ScriptedPrompter> struct BasicApp
{
    QTemporaryDir dir;
    QString old_cwd = QDir::currentPath();
    Prompts prompts;
    std::unique_ptr<QWidget> root;
    std::unique_ptr<ProfessionalHTMLBuilder> builder;

    // `prepare` runs in the working directory before the constructor, to lay
    // down a settings file for example, or to point XDG_STATE_HOME elsewhere.
    // The user settings (the line numbers shown) go to the folder "config".
    template <typename Prepare> explicit BasicApp(Prepare prepare)
    {
        QDir::setCurrent(dir.path());
        qputenv("XDG_STATE_HOME", QFile::encodeName(dir.filePath(QStringLiteral("state"))));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral("config"))));
        prepare(dir.path());
        root = std::make_unique<QWidget>();
        builder = std::make_unique<ProfessionalHTMLBuilder>(root.get(), &prompts);
    }
    BasicApp()
        : BasicApp([](const QString &) {})
    {
    }
    ~BasicApp()
    {
        builder.reset();
        root.reset();
        QDir::setCurrent(old_cwd);
    }

    EditorPane &pane() const { return *builder->text_area; }
    QString text() const { return builder->text_area->whole_text(); }
    int cursor() const { return int(builder->text_area->cursor_position()); }
    // Selects from `anchor` to `position`, or puts the cursor at `position`,
    // and brings it into view.
    void set_cursor(int position, int anchor = -1)
    {
        pane().set_selection(anchor < 0 ? position : anchor, position);
    }
    QString path(const QString &name) const { return dir.filePath(name); }
    // Shows the window at the given size and waits until it is on screen.
    bool show(int width = 900, int height = 500)
    {
        root->resize(width, height);
        root->show();
        return QTest::qWaitForWindowExposed(root.get());
    }
    // Where the pane, as a user sees it, shows a glyph in another colour
    // than a colouring from scratch gives it; empty if nowhere. Shows the
    // window first if it is not on screen yet.
    QString wrong_shown_colours()
    {
        if (!root->isVisible() && !show())
            return QStringLiteral("the window did not show");
        return testing::wrong_shown_colours(pane());
    }
};

using App = BasicApp<>;

// Everything about the editor that a command which changes nothing must
// leave alone.
struct EditorState
{
    QString text;
    int cursor = 0;
    int anchor = 0;
    bool undo_available = false;
    bool redo_available = false;
    qint64 edit_count = 0;
    int vertical_scroll = 0;
    int horizontal_scroll = 0;
    QString colours; // as coloured_map() gives them

    template <typename Prompts> explicit EditorState(const BasicApp<Prompts> &app)
    {
        const EditorPane &pane = app.pane();
        text = pane.whole_text();
        cursor = int(pane.cursor_position());
        anchor = int(pane.anchor());
        undo_available = pane.is_undo_available();
        redo_available = pane.is_redo_available();
        edit_count = pane.edit_count();
        vertical_scroll = pane.verticalScrollBar()->value();
        horizontal_scroll = pane.horizontalScrollBar()->value();
        colours = coloured_map(pane, app.builder->highlighter());
    }

    bool operator==(const EditorState &o) const
    {
        return text == o.text && cursor == o.cursor && anchor == o.anchor
            && undo_available == o.undo_available && redo_available == o.redo_available
            && edit_count == o.edit_count && vertical_scroll == o.vertical_scroll
            && horizontal_scroll == o.horizontal_scroll && colours == o.colours;
    }
};

// How QCOMPARE shows a state; the text and the colours by their length and
// checksum, as a page is too long to read in a test log.
inline char *toString(const EditorState &s)
{
    const auto digest = [](const QString &t) {
        return QStringLiteral("%1 characters, checksum %2").arg(t.size()).arg(qHash(t));
    };
    const QString shown = QStringLiteral("text %1; cursor %2, anchor %3; undo %4, redo %5; "
                                         "%6 edits; scroll %7, %8; colours %9")
                              .arg(digest(s.text))
                              .arg(s.cursor)
                              .arg(s.anchor)
                              .arg(s.undo_available)
                              .arg(s.redo_available)
                              .arg(s.edit_count)
                              .arg(s.vertical_scroll)
                              .arg(s.horizontal_scroll)
                              .arg(digest(s.colours));
    return qstrdup(shown.toUtf8().constData());
}

} // namespace pagewright::testing
