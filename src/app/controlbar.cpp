#include "app/builder.h"

#include <QFrame>
#include <QGridLayout>

namespace pagewright {

void ProfessionalHTMLBuilder::setup_controls()
{
    auto *controls = new QFrame(root);
    controls->setObjectName(QStringLiteral("controls"));
    static_cast<QGridLayout *>(root->layout())->addWidget(controls, 1, 0, 1, 2);
}

} // namespace pagewright
