#pragma once

// The desktop's default web browser, started on an address.

#include <string>

namespace pagewright {

// Starts the desktop's default handler of web addresses (the https scheme in
// mimeapps.list) on `address`, through GIO, which applies the desktop-entry
// rules. When there is none, or it cannot be started, whatever the desktop
// opens `address` itself with. False when nothing could be started.
// GIO reaches the session bus before it starts a program, which can wait on
// the bus daemon: call it off the window's thread.
bool launch_default_web_browser(const std::string &address);

} // namespace pagewright
