#include "files/browser.h"

#include "files/default_browser.h"

#include <QProcess>

#include <optional>
#include <system_error>
#include <thread>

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

void launch_browser(const QString &address)
{
    const QString listed = QString::fromLocal8Bit(qgetenv("BROWSER"));
    for (const BrowserCommand &command : browser_variable_commands(listed, address)) {
        if (QProcess::startDetached(command.program, command.arguments))
            return;
    }
    // GIO may wait on the session bus before it starts the browser, so it
    // does that on a thread of its own.
    try {
        std::thread([address = address.toStdString()] {
            launch_default_web_browser(address);
        }).detach();
    } catch (const std::system_error &) {
        // No thread to be had: nothing is started, as when there is no browser.
    }
}

} // namespace pagewright
