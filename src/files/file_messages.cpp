/*
 * Builds the text shown to the user for a failed save or preview, for a lone surrogate that stops
 * a save, and for a change another program made to the page's file. Each function fills a fixed
 * template with the path in native separators and, where given, the system's reason from a
 * WriteFailure or DiskLook. change_question picks its wording from the DiskChange kind, and its
 * closing advice from whether there are unsaved edits.
 */
#include "files/file_messages.h"

#include <QDir>
#include <QLocale>

#include <pwd.h>

namespace pagewright {

QString save_failure_message(const QString &path, const WriteFailure &failure)
{
    QString message = QStringLiteral("The page was not saved to %1:\n%2")
                          .arg(QDir::toNativeSeparators(path), failure.reason);
    // Adds what the file at the path holds now, so the user knows whether the earlier text
    // survived; nothing_written adds nothing beyond the reason.
    switch (failure.left) {
    case WriteLeft::nothing_written:
        break;
    case WriteLeft::old_text_kept:
        message += QStringLiteral("\n\nThe file there still holds its earlier text.");
        break;
    case WriteLeft::part_written:
        message += QStringLiteral("\n\nThe file there may now hold only part of the page.");
        break;
    case WriteLeft::new_text_unflushed:
        message += QStringLiteral("\n\nThe file there holds the new page, but it is not yet safe "
                                  "on disk: a power failure could still undo the save.");
        break;
    }
    return message;
}

QString preview_failure_message(const QString &path, const WriteFailure &failure)
{
    return QStringLiteral("The preview could not be written to %1:\n%2")
        .arg(QDir::toNativeSeparators(path), failure.reason);
}

QString lone_surrogate_message(qsizetype line, qsizetype column)
{
    return QStringLiteral("Line %1, column %2 holds half of a character (a lone surrogate) that "
                          "UTF-8 cannot encode. Nothing was written: mend it and save again.")
        .arg(line)
        .arg(column);
}

namespace {

QString native(const QString &path) { return QDir::toNativeSeparators(path); }

// Names the account that owns the file now at the page's name. When getpwuid finds no entry, the
// bare number is shown, so uid 1001 with no entry reads as "1001".
QString account_name(uint uid)
{
    if (const passwd *entry = ::getpwuid(uid))
        return QString::fromLocal8Bit(entry->pw_name);
    return QString::number(uid);
}

} // namespace

QString reloaded_message(const QString &path)
{
    return QStringLiteral("%1 was changed on disk by another program and has been loaded again. "
                          "Undo brings back the text as it was before.")
        .arg(native(path));
}

QString removed_message(const QString &path)
{
    return QStringLiteral("%1 is no longer on disk: it was removed or renamed. The text stays "
                          "here; saving writes it there again.")
        .arg(native(path));
}

QString unreadable_message(const QString &path, const DiskLook &look)
{
    return QStringLiteral("%1 was changed on disk and cannot be read any more:\n%2")
        .arg(native(path), look.reason);
}

QString change_question(const QString &path, const DiskLook &look, bool unsaved)
{
    const QString file = native(path);
    QString message;
    switch (look.change) {
    case DiskChange::leads_elsewhere:
        // by_link tells two cases apart. A symbolic link at the name is shown with its target from
        // look.where. Another account's file put at the name is shown with that file's owner.
        if (look.by_link)
            message = QStringLiteral("%1 now leads to %2: a symbolic link was put in its place "
                                     "since the page was opened or saved here.")
                          .arg(file, native(look.where));
        else
            message = QStringLiteral("%1 is now another file, which belongs to the account "
                                     "\"%2\": it was put in the page's place since the page was "
                                     "opened or saved here.")
                          .arg(file, account_name(look.now.stamp.owner));
        // Both leads_elsewhere wordings share these choices and return early, skipping the generic
        // text below.
        return message
            + QStringLiteral("\n\nReload shows what the name leads to now. Overwrite puts the "
                             "text here in the page's place as a file of its own, and leaves "
                             "that other file alone. Cancel changes nothing.");
    // Reuses the in-passing unreadable text and adds only Overwrite and Cancel; Reload is not
    // offered.
    case DiskChange::unreadable:
        return unreadable_message(path, look)
            + QStringLiteral("\n\nOverwrite writes the text here over it. Cancel changes nothing.");
    // These kinds fall through to the generic changed-on-disk question.
    case DiskChange::changed:
    case DiskChange::removed:
    case DiskChange::none:
        break;
    }
    message = QStringLiteral("%1 was changed on disk by another program since it was opened or "
                             "saved here.")
                  .arg(file);
    // With unsaved edits, the Reload advice also says undo brings back the text here; otherwise
    // that clause is left out.
    message += unsaved
        ? QStringLiteral("\n\nReload shows the page as it is on disk now; undo brings back the "
                         "text here. Overwrite writes the text here over the other program's "
                         "change. Cancel changes nothing.")
        : QStringLiteral("\n\nReload shows the page as it is on disk now. Overwrite writes the "
                         "text here over the other program's change. Cancel changes nothing.");
    return message;
}

QString removed_question(const QString &path)
{
    return QStringLiteral("%1 is no longer on disk: it was removed or renamed since it was opened "
                          "or saved here. Save the page there again?")
        .arg(native(path));
}

} // namespace pagewright
