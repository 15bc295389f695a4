#include "files/browser.h"

#include <QDesktopServices>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace pagewright {

namespace {

// Splits a command line into words the way a shell would for plain words,
// double and single quotes and backslashes; nothing else is interpreted.
// Nothing when a quote is left open.
std::optional<QStringList> split_words(const QString &line)
{
    QStringList words;
    QString word;
    bool in_word = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (c.isSpace()) {
            if (in_word)
                words.append(word);
            word.clear();
            in_word = false;
        } else if (c == u'\'') {
            const qsizetype end = line.indexOf(u'\'', i + 1);
            if (end < 0)
                return std::nullopt;
            word += line.mid(i + 1, end - i - 1);
            in_word = true;
            i = end;
        } else if (c == u'"') {
            in_word = true;
            for (++i;; ++i) {
                if (i >= line.size())
                    return std::nullopt;
                const QChar q = line.at(i);
                if (q == u'"')
                    break;
                if (q == u'\\' && i + 1 < line.size()
                    && QStringView(u"\"\\$`").contains(line.at(i + 1)))
                    word += line.at(++i);
                else
                    word += q;
            }
        } else if (c == u'\\' && i + 1 < line.size()) {
            word += line.at(++i);
            in_word = true;
        } else {
            word += c;
            in_word = true;
        }
    }
    if (in_word)
        words.append(word);
    return words;
}

QString local_path_or_address(const QString &address)
{
    const QUrl url(address);
    return url.isLocalFile() ? url.toLocalFile() : address;
}

bool start(const BrowserCommand &command)
{
    return QProcess::startDetached(command.program, command.arguments);
}

// The desktop's default web browser as xdg-settings names it, run through
// its desktop entry.
std::optional<BrowserCommand> default_web_browser_command(const QString &address)
{
    QProcess query;
    query.start(QStringLiteral("xdg-settings"),
        { QStringLiteral("get"), QStringLiteral("default-web-browser") });
    if (!query.waitForFinished(5000)) {
        query.kill();
        query.waitForFinished(1000);
        return std::nullopt;
    }
    if (query.exitStatus() != QProcess::NormalExit || query.exitCode() != 0)
        return std::nullopt;
    const QString id = QString::fromLocal8Bit(query.readAllStandardOutput()).trimmed();
    if (id.isEmpty())
        return std::nullopt;
    QFile entry(QStandardPaths::locate(QStandardPaths::ApplicationsLocation, id));
    if (!entry.open(QIODevice::ReadOnly))
        return std::nullopt;
    return desktop_exec_command(desktop_entry_exec(QString::fromUtf8(entry.readAll())), address);
}

} // namespace

QList<BrowserCommand> browser_variable_commands(const QString &value, const QString &address)
{
    QList<BrowserCommand> commands;
    for (const QString &raw : value.split(u':', Qt::SkipEmptyParts)) {
        const QString entry = raw.trimmed();
        if (entry.isEmpty())
            continue;
        // Without a placeholder the entry is a program, whatever spaces its
        // path holds.
        if (!entry.contains(QLatin1String("%s"))) {
            commands.append({ entry, { address } });
            continue;
        }
        const std::optional<QStringList> words = split_words(entry);
        if (!words || words->isEmpty())
            continue;
        QStringList expanded;
        for (const QString &word : *words) {
            QString out;
            for (qsizetype i = 0; i < word.size(); ++i) {
                const QChar next = i + 1 < word.size() ? word.at(i + 1) : QChar();
                if (word.at(i) == u'%' && next == u's') {
                    out += address;
                    ++i;
                } else if (word.at(i) == u'%' && next == u'%') {
                    out += u'%';
                    ++i;
                } else {
                    out += word.at(i);
                }
            }
            expanded.append(out);
        }
        commands.append({ expanded.takeFirst(), expanded });
    }
    return commands;
}

QString desktop_entry_exec(const QString &desktop_file_text)
{
    bool in_main_group = false;
    for (const QString &raw : desktop_file_text.split(u'\n')) {
        const QString line = raw.trimmed();
        if (line.startsWith(u'[')) {
            in_main_group = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (!in_main_group || equals < 0 || line.left(equals).trimmed() != QLatin1String("Exec"))
            continue;
        const QString value = line.mid(equals + 1).trimmed();
        QString unescaped;
        for (qsizetype i = 0; i < value.size(); ++i) {
            const QChar c = value.at(i);
            if (c != u'\\' || i + 1 == value.size()) {
                unescaped += c;
                continue;
            }
            switch (value.at(++i).unicode()) {
            case 's':
                unescaped += u' ';
                break;
            case 'n':
                unescaped += u'\n';
                break;
            case 't':
                unescaped += u'\t';
                break;
            case 'r':
                unescaped += u'\r';
                break;
            case '\\':
                unescaped += u'\\';
                break;
            default:
                unescaped += u'\\';
                unescaped += value.at(i);
                break;
            }
        }
        return unescaped;
    }
    return QString();
}

std::optional<BrowserCommand> desktop_exec_command(const QString &exec, const QString &address)
{
    const std::optional<QStringList> words = split_words(exec);
    if (!words || words->isEmpty())
        return std::nullopt;
    static const QStringList dropped = {
        QStringLiteral("%i"),
        QStringLiteral("%c"),
        QStringLiteral("%k"),
        QStringLiteral("%d"),
        QStringLiteral("%D"),
        QStringLiteral("%n"),
        QStringLiteral("%N"),
        QStringLiteral("%v"),
        QStringLiteral("%m"),
    };
    QStringList expanded;
    bool has_address = false;
    for (const QString &word : *words) {
        if (dropped.contains(word))
            continue;
        QString out;
        for (qsizetype i = 0; i < word.size(); ++i) {
            if (word.at(i) != u'%' || i + 1 == word.size()) {
                out += word.at(i);
                continue;
            }
            const QChar code = word.at(++i);
            if (code == u'u' || code == u'U') {
                out += address;
                has_address = true;
            } else if (code == u'f' || code == u'F') {
                out += local_path_or_address(address);
                has_address = true;
            } else if (code == u'%') {
                out += u'%';
            }
        }
        expanded.append(out);
    }
    if (expanded.isEmpty())
        return std::nullopt;
    if (!has_address)
        expanded.append(address);
    return BrowserCommand { expanded.takeFirst(), expanded };
}

void launch_browser(const QString &address)
{
    const QString listed = QString::fromLocal8Bit(qgetenv("BROWSER"));
    for (const BrowserCommand &command : browser_variable_commands(listed, address)) {
        if (start(command))
            return;
    }
    if (const auto command = default_web_browser_command(address); command && start(*command))
        return;
    QDesktopServices::openUrl(QUrl(address));
}

} // namespace pagewright
