#include "bench_editor.h"

#include "view/editor_pane.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

namespace pagewright::bench {

BenchEditor::BenchEditor()
{
    const QString old = QDir::currentPath();
    QDir::setCurrent(dir.path()); // the application reads and writes its settings here
    qputenv("XDG_STATE_HOME", QFile::encodeName(dir.filePath(QStringLiteral("state"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral("config"))));
    root = std::make_unique<QWidget>();
    builder = std::make_unique<ProfessionalHTMLBuilder>(root.get());
    QDir::setCurrent(old);
    root->resize(1450, 950);
    root->show();
    QCoreApplication::processEvents();
}

BenchEditor::~BenchEditor()
{
    builder.reset();
    root.reset();
}

void BenchEditor::load(const QString &page)
{
    pane().replace_all(page);
    builder->highlight_syntax();
    QCoreApplication::processEvents();
}

} // namespace pagewright::bench
