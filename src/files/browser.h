#pragma once

// How the page preview reaches a browser: the command that starts one.

#include <QList>
#include <QString>
#include <QStringList>

namespace pagewright {

// A program and its arguments, started directly without a shell, so an
// address is always exactly one argument whatever characters it holds.
struct BrowserCommand
{
    QString program;
    QStringList arguments;

    bool operator==(const BrowserCommand &other) const
    {
        return program == other.program && arguments == other.arguments;
    }
};

// The commands that a BROWSER value names, in the order to try them. The
// value is a colon-separated list of entries. An entry holding "%s" is a
// command line split into words as a shell would, where "%s" stands for the
// address and "%%" for a percent sign; any other entry is the path or name
// of a program, run with the address as its one argument.
QList<BrowserCommand> browser_variable_commands(const QString &value, const QString &address);

// Starts the web browser (not whatever program opens .html files) on
// `address`: the programs in BROWSER first, then the desktop's default web
// browser as GIO finds it, then whatever the desktop opens `address` with.
// Returns at once: it never waits for another program. The outcome is not
// reported.
void launch_browser(const QString &address);

} // namespace pagewright
