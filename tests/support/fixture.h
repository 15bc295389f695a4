#pragma once

#include "app/builder.h"
#include "editor/editor_pane.h"
#include "scripted_prompter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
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
    template <typename Prepare> explicit BasicApp(Prepare prepare)
    {
        QDir::setCurrent(dir.path());
        qputenv("XDG_STATE_HOME", QFile::encodeName(dir.filePath(QStringLiteral("state"))));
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
    int cursor() const { return builder->text_area->textCursor().position(); }
    void set_cursor(int position, int anchor = -1)
    {
        QTextCursor c = pane().textCursor();
        c.setPosition(anchor < 0 ? position : anchor);
        if (anchor >= 0)
            c.setPosition(position, QTextCursor::KeepAnchor);
        pane().setTextCursor(c);
    }
    QString path(const QString &name) const { return dir.filePath(name); }
};

using App = BasicApp<>;

} // namespace pagewright::testing
