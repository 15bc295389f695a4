#pragma once

#include "files/file_io.h"
#include "files/page_file.h"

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

} // namespace pagewright
