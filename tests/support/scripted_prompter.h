/*
 * Stands in for the application's Prompter in tests: a test loads the public answer queues, runs
 * code that prompts, then inspects what was recorded. Each ask method first appends an Asked
 * record, then hands back the front of its own queue through take, or a fixed fallback once that
 * queue is empty. Warnings and browser calls only append strings to their lists and take nothing
 * from any queue. All state lives in public fields shared by the test and the overrides, so
 * answers must be queued before the prompt that consumes them.
 */
#pragma once

#include "app/prompter.h"

#include <QList>
#include <QStringList>

#include <deque>
#include <optional>

namespace pagewright::testing {

// Answers each kind of prompt from its own queue, in order, and records what
// was asked. An empty queue answers as a cancel would.
class ScriptedPrompter : public Prompter
{
public:
    // One record per question; fields a kind does not use stay empty. The open and save dialogs
    // put the filter or default suffix in prompt, and restore puts its copies in prompts.
    struct Asked
    {
        QString kind;
        QString title;
        QString prompt;
        QStringList prompts;
        std::optional<int> minimum;
        std::optional<int> maximum;
    };

    // Empty queues give false for yes_no, an empty QString for file names, and a default
    // RestoreChoice for restore.
    std::deque<bool> yes_no;
    std::deque<std::optional<QString>> texts;
    std::deque<std::optional<int>> integers;
    std::deque<std::optional<QStringList>> fields;
    std::deque<QString> open_names;
    std::deque<QString> save_names;
    std::deque<CloseAnswer> close_answers;
    std::deque<RestoreChoice> restore_answers;
    std::deque<DiskAnswer> disk_answers;

    // Holds the ask methods and the two file dialogs; warnings and open_browser are not recorded
    // here.
    QList<Asked> asked;
    // The path each save dialog was to start at, in order.
    QStringList suggested_saves;
    QStringList open_folders; // where each open dialog started
    // Each entry is the title and message joined by a colon and space.
    QStringList warnings;
    QStringList warnings_in_passing;
    QStringList browser_addresses;

    bool ask_yes_no(const QString &title, const QString &message) override
    {
        asked.append({ QStringLiteral("yes_no"), title, message, {}, {}, {} });
        return take(yes_no, false);
    }
    std::optional<QString> ask_text(const QString &title, const QString &prompt) override
    {
        asked.append({ QStringLiteral("text"), title, prompt, {}, {}, {} });
        return take(texts, std::optional<QString>());
    }
    std::optional<int> ask_integer(const QString &title, const QString &prompt,
        std::optional<int> minimum, std::optional<int> maximum) override
    {
        asked.append({ QStringLiteral("integer"), title, prompt, {}, minimum, maximum });
        return take(integers, std::optional<int>());
    }
    std::optional<QStringList> ask_fields(const QString &title, const QStringList &prompts) override
    {
        asked.append({ QStringLiteral("fields"), title, QString(), prompts, {}, {} });
        return take(fields, std::optional<QStringList>());
    }
    QString open_file_name(const QString &filter, const QString &folder = QString()) override
    {
        // The folder goes to a separate list, so the i-th entry of open_folders belongs to the
        // i-th "open" record.
        asked.append({ QStringLiteral("open"), QString(), filter, {}, {}, {} });
        open_folders.append(folder);
        return take(open_names, QString());
    }
    QString save_file_name(const QString &default_suffix, const QString &suggested) override
    {
        asked.append({ QStringLiteral("save"), QString(), default_suffix, {}, {}, {} });
        suggested_saves.append(suggested);
        return take(save_names, QString());
    }
    void warn(const QString &title, const QString &message) override
    {
        warnings.append(title + QStringLiteral(": ") + message);
    }
    void warn_in_passing(const QString &title, const QString &message) override
    {
        warnings_in_passing.append(title + QStringLiteral(": ") + message);
    }
    CloseAnswer ask_save_before_closing(const QString &title, const QString &message) override
    {
        asked.append({ QStringLiteral("close"), title, message, {}, {}, {} });
        return take(close_answers, CloseAnswer::cancel);
    }
    RestoreChoice ask_restore(
        const QString &title, const QString &message, const QStringList &copies) override
    {
        asked.append({ QStringLiteral("restore"), title, message, copies, {}, {} });
        return take(restore_answers, RestoreChoice());
    }
    DiskAnswer ask_about_disk_change(
        const QString &title, const QString &message, bool reload_offered) override
    {
        // The reload flag is kept only through the choice of kind string.
        asked.append(
            { reload_offered ? QStringLiteral("disk") : QStringLiteral("disk without reload"),
                title, message, {}, {}, {} });
        return take(disk_answers, DiskAnswer::cancel);
    }
    void open_browser(const QString &address) override { browser_addresses.append(address); }

private:
    // The front is copied before pop_front destroys it, so the caller receives its own value.
    template <typename T> static T take(std::deque<T> &queue, const T &fallback)
    {
        if (queue.empty())
            return fallback;
        const T value = queue.front();
        queue.pop_front();
        return value;
    }
};

} // namespace pagewright::testing
