#include "app/builder.h"

#include <QFrame>
#include <QGridLayout>

namespace pagewright {

void ProfessionalHTMLBuilder::setup_palette()
{
    auto *sidebar = new QFrame(root);
    sidebar->setObjectName(QStringLiteral("sidebar"));
    static_cast<QGridLayout *>(root->layout())->addWidget(sidebar, 0, 0, Qt::AlignLeft);
}

void ProfessionalHTMLBuilder::cat(QWidget *, const QString &) {}

void ProfessionalHTMLBuilder::btn(QWidget *, const QString &, Action, const QString &) {}

} // namespace pagewright
