#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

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

// The Exec value of the [Desktop Entry] group of a .desktop file, with the
// file format's escapes (\s, \n, \t, \r, \\) resolved; empty when absent.
QString desktop_entry_exec(const QString &desktop_file_text);

// The command that an Exec value runs for `address`: %u and %U become the
// address, %f and %F its local path (or the address itself when it names no
// local file), %% a percent sign, and the other field codes go. Without a
// file or address code the address is appended. Nothing when Exec is empty.
std::optional<BrowserCommand> desktop_exec_command(const QString &exec, const QString &address);

// Starts the web browser (not whatever program opens .html files) on
// `address`: the programs in BROWSER first, then the desktop's default web
// browser, then Qt's generic opener. The outcome is not reported.
void launch_browser(const QString &address);

} // namespace pagewright
