#include "app/builder.h"
#include "app/memory_tuning.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char *argv[])
{
    pagewright::tune_memory_for_big_pages();
    QApplication app(argc, argv);
    QWidget root;
    pagewright::ProfessionalHTMLBuilder builder(&root);
    root.show();
    return app.exec();
}
