// Text helpers shared inside the library.
#pragma once

#include <cstddef>

// Copies text into a field of width bytes: at most width - 1 characters,
// always terminated. width must be at least 1.
void copy_text(char *out, const char *text, size_t width);
