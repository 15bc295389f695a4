#pragma once

// The colours the pane draws the highlighter's classes in, and the join
// between the two: the pane asks for the classes of what it paints.

#include "view/text_colours.h"

namespace pagewright {

class Highlighter;

// Colours from `highlighter` while it lives; plain text after.
TextColours highlight_colours(Highlighter *highlighter);

} // namespace pagewright
