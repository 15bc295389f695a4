#pragma once

// What the user is told when a file could not be read or written.

#include "files/file_io.h"
#include "files/page_file.h"
#include "files/page_on_disk.h"

#include <QString>

#include <vector>

namespace pagewright {

// Why a page was not saved to `path`, in the system's own words, and what the
// file there holds now.
QString save_failure_message(const QString &path, const WriteFailure &failure);

// Why the preview file at `path` was not written, so that no browser started.
QString preview_failure_message(const QString &path, const WriteFailure &failure);

// Why a text holding a character that UTF-8 cannot encode was not written.
QString lone_surrogate_message(qsizetype line, qsizetype column);

// What is said of a change that another program made to the current page
// at `path`, described by `look`: in passing, when the page has been
// loaded again or when there is nothing to ask yet, and as the question
// before a save or a reload.
QString reloaded_message(const QString &path);
QString removed_message(const QString &path);
QString unreadable_message(const QString &path, const DiskLook &look);
QString change_question(const QString &path, const DiskLook &look, bool unsaved);
QString removed_question(const QString &path);

} // namespace pagewright
