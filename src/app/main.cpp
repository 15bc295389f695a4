#include "app/builder.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget root;
    pagewright::ProfessionalHTMLBuilder builder(&root);
    root.show();
    return app.exec();
}
