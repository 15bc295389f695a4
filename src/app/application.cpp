#include "app/application.h"

#include <QTimer>

#include <new>

namespace pagewright {

Application::Application(int &argc, char **argv)
    : QApplication(argc, argv)
{
}

bool Application::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::bad_alloc &) {
        // Told from the event loop, once what failed has let its memory go.
        if (tell_)
            QTimer::singleShot(0, this, tell_);
        return true;
    }
}

} // namespace pagewright
