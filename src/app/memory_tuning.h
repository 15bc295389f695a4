#pragma once

// The allocator's settings for big pages.

namespace pagewright {

// Sets the C library's allocator up for big pages; call it first thing in
// main(). Blocks of a quarter megabyte and more are mapped on their own: a
// big page's document grows arrays of that size by reallocating them, and
// from the heap each step would leave the old copy behind as slack.
void tune_memory_for_big_pages();

} // namespace pagewright
