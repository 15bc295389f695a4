#include "files/file_messages.h"

#include <QDir>
#include <QLocale>

namespace pagewright {

QString unkeepable_warning(const QString &path, const std::vector<UnkeepableCharacter> &found)
{
    QString message = QStringLiteral("%1 holds characters that the editor cannot keep; it shows "
                                     "each of them as a line break:\n")
                          .arg(QDir::toNativeSeparators(path));
    for (const UnkeepableCharacter &c : found) {
        const QString name = c.code == u'\u2029' ? QStringLiteral("PARAGRAPH SEPARATOR")
                                                 : QStringLiteral("a noncharacter");
        // Numbers grouped as the user's locale groups them, as in every warning.
        const QLocale locale;
        message += QStringLiteral("\nU+%1 (%2): %3 %4, first on line %5")
                       .arg(QString::number(c.code, 16).toUpper(), name, locale.toString(c.count),
                           c.count == 1 ? QStringLiteral("time") : QStringLiteral("times"),
                           locale.toString(c.first_line));
    }
    message += QStringLiteral("\n\nSaving writes each of them as a line feed.");
    return message;
}

QString save_failure_message(const QString &path, const WriteFailure &failure)
{
    QString message = QStringLiteral("The page was not saved to %1:\n%2")
                          .arg(QDir::toNativeSeparators(path), failure.reason);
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

} // namespace pagewright
