#pragma once

#include "files/file_io.h"
#include "files/page_file.h"

#include <QString>

#include <vector>

namespace pagewright {

// What the user is told when a page opened holds characters the editor
// cannot keep: each of them, how often and the line of the first.
QString unkeepable_warning(const QString &path, const std::vector<UnkeepableCharacter> &found);

// Why a page was not saved to `path`, in the system's own words, and what the
// file there holds now.
QString save_failure_message(const QString &path, const WriteFailure &failure);

} // namespace pagewright
