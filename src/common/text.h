// Text helpers shared inside the library.
#pragma once

#include <cstddef>

// Copies text into a field of width bytes: at most width - 1 characters,
// always terminated. width must be at least 1.
void copy_text(char *out, const char *text, size_t width);

// How many bytes of text fit a field of width bytes without a NUL: the
// text's length up to width, less the bytes of a UTF-8 character the
// cut would split. A text that is not UTF-8 there (GB2312) is cut at width.
size_t utf8_fit(const char *text, size_t width);

// The same into a field the reader takes whole: the rest of the field is
// zeroed. A null text reads as empty. width must be at least 1.
void pad_text(char *out, const char *text, size_t width);
