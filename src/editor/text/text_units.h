#pragma once

// The types that place a character in the text: offsets, lines and columns.

#include <QtGlobal>

namespace pagewright {

// The numbers that place text, named where they meet: an Offset counts UTF-16
// units from the start of the text, a Line counts lines from the first (0),
// and a Column counts units from the start of a line.
using Offset = qsizetype;
using Line = qsizetype;
using Column = qsizetype;

} // namespace pagewright
