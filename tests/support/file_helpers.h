/*
 * Test helpers that write or append bytes to a file, reporting whether every byte was written, and
 * read a file back, giving a marker text if it cannot be opened.
 */
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace pagewright::testing {

inline bool write_file(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // False if opening fails or fewer bytes than given were written; WriteOnly empties an existing
    // file first.
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

inline bool append_file(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::Append) && f.write(bytes) == bytes.size();
}

// The file's bytes, or a marker that no file holds.
inline QByteArray read_file(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return "<unreadable>";
    return f.readAll();
}

} // namespace pagewright::testing
