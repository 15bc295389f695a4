#pragma once

#include <QString>

namespace pagewright {

// Starts the desktop's default web browser on `address`.
void launch_browser(const QString &address);

} // namespace pagewright
