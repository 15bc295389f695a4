// GIO only: its headers use names that Qt's keyword macros would rewrite.
#include "files/default_browser.h"

#include <gio/gio.h>

namespace pagewright {

namespace {

bool launch(GAppInfo *app, const std::string &address)
{
    // The list holds only a pointer into `address`, so g_list_free below frees the list nodes and
    // never the string.
    GList *uris = g_list_append(nullptr, const_cast<char *>(address.c_str()));
    GError *error = nullptr;
    const bool started = g_app_info_launch_uris(app, uris, nullptr, &error);
    g_list_free(uris);
    g_clear_error(&error);
    return started;
}

} // namespace

bool launch_default_web_browser(const std::string &address)
{
    // A browser that is found but fails to start still falls through to the generic launch below,
    // so false comes only when both ways fail.
    if (GAppInfo *browser = g_app_info_get_default_for_uri_scheme("https")) {
        const bool started = launch(browser, address);
        g_object_unref(browser);
        if (started)
            return true;
    }
    GError *error = nullptr;
    const bool started = g_app_info_launch_default_for_uri(address.c_str(), nullptr, &error);
    g_clear_error(&error);
    return started;
}

} // namespace pagewright
