#pragma once

// The page the editor starts with.

#include <QString>

namespace pagewright {

// The complete starting page: the editor opens with it and "reset" restores it.
// It carries the only style sheet, whose classes every snippet relies on.
const QString &page_template();

} // namespace pagewright
