#include "app/application.h"
#include "app/builder.h"
#include "app/memory_tuning.h"
#include "files/file_io.h"

#include <QWidget>

#include <sys/resource.h>

int main(int argc, char *argv[])
{
    pagewright::tune_memory_for_big_pages();
    pagewright::ignore_file_size_signal();
    // The copies offered at start-up each hold a lock open, and thousands
    // may have been left; the soft limit is often 1,024.
    rlimit files {};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
    pagewright::Application app(argc, argv);
    QWidget root;
    pagewright::ProfessionalHTMLBuilder builder(&root);
    app.on_lack_of_memory([&builder] { builder.lacked_memory(); });
    root.show();
    // Window managers activate a new window themselves; without one the
    // window would open inactive, and the editor without the keyboard focus.
    root.activateWindow();
    return app.exec();
}
