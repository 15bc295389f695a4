#pragma once

// Where the cursor keys and the mouse's word selection go in a text: the
// steps over characters and words that a text field has, worked out on the
// text store alone so that a table can check them without a window.
//
// A word is a run of letters and digits, or a run of the punctuation that
// code is full of, together with the spaces after it: in <p class="x"> the
// words start at "<", "p", "class", "=\"", "x" and "\">". Word steps stay
// inside a line; at its end or start they cross the line feed.

#include "text/text_store.h"

#include <utility>

namespace pagewright {

// Punctuation that separates words, each run of it a word of its own. The
// keys' words are runs between spaces and this punctuation, as a text field
// moves by them; they are not the colouring's names nor the search's whole
// words, which are made of letters and numbers only.
bool is_word_separator(char16_t c);

// The offset one user-perceived character after or before `offset`: a
// surrogate pair, or a letter with its combining marks, is one step. A
// line feed is a step of its own.
qsizetype next_character(const TextStore &text, qsizetype offset);
qsizetype previous_character(const TextStore &text, qsizetype offset);
// One code point back: what Backspace takes, so that a combining mark goes
// on its own and a surrogate pair goes whole.
qsizetype previous_code_point(const TextStore &text, qsizetype offset);

// The start of the next word, or the end of the line when no word is left
// on it; at the end of a line, the start of the next one.
qsizetype next_word(const TextStore &text, qsizetype offset);
// The start of the word before `offset`, or of the line; at the start of a
// line, the end of the one before.
qsizetype previous_word(const TextStore &text, qsizetype offset);
// The word a double click at `offset` selects, as [first, second).
std::pair<qsizetype, qsizetype> word_at(const TextStore &text, qsizetype offset);

} // namespace pagewright
