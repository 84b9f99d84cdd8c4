// Whole-line reading of text files, however long a line is, so a long line
// is never mistaken for several.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sys/types.h>

// Calls fn(line, length) for each line, line end included, until fn
// returns false or the stream ends.
template <typename Fn>
void for_each_line(FILE *f, Fn fn)
{
	char *raw = nullptr;
	size_t cap = 0;
	ssize_t len;
	while ((len = ::getline(&raw, &cap, f)) >= 0)
		if (!fn(raw, static_cast<size_t>(len)))
			break;
	std::free(raw);
}
