#pragma once

#include "app/builder.h"

#include <QTemporaryDir>
#include <QWidget>

#include <memory>

namespace pagewright::bench {

// The whole application on a shown window (offscreen unless
// QT_QPA_PLATFORM says otherwise), its settings and recovery copies kept in a
// folder of its own: none is offered, and a run cut short leaves none behind
// for the user.
struct BenchEditor
{
    QTemporaryDir dir;
    std::unique_ptr<QWidget> root;
    std::unique_ptr<ProfessionalHTMLBuilder> builder;

    BenchEditor();
    ~BenchEditor();
    BenchEditor(const BenchEditor &) = delete;
    BenchEditor &operator=(const BenchEditor &) = delete;

    EditorPane &pane() const { return *builder->text_area; }
    // Puts `page` in the pane, coloured, and lets the idle work finish.
    void load(const QString &page);
};

} // namespace pagewright::bench
