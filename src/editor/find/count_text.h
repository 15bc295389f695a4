#pragma once

// How the find bar writes a number of matches in its label.

#include <QString>

namespace pagewright {

// "1,234": a count as the find bar shows it.
QString grouped_count(qsizetype count);

} // namespace pagewright
