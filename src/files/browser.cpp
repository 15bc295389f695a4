#include "files/browser.h"

#include <QDesktopServices>
#include <QUrl>

namespace pagewright {

void launch_browser(const QString &address)
{
    QDesktopServices::openUrl(QUrl(address));
}

} // namespace pagewright
