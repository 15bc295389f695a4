#include "files/file_messages.h"

#include <QDir>
#include <QLocale>

namespace pagewright {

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

} // namespace pagewright
