#include "app/builder.h"
#include "app/memory_tuning.h"
#include "files/file_io.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char *argv[])
{
    pagewright::tune_memory_for_big_pages();
    pagewright::ignore_file_size_signal();
    QApplication app(argc, argv);
    QWidget root;
    pagewright::ProfessionalHTMLBuilder builder(&root);
    root.show();
    // Window managers activate a new window themselves; without one the
    // window would open inactive, and the editor without the keyboard focus.
    root.activateWindow();
    return app.exec();
}
