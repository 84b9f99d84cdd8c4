// Small file helpers: size, truncation, appending a line.
#include "pelorix.h"

#include "common/export_guard.h"

#include "common/trace.h"
#include "common/unique.h"

#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace {

// Longest line add_info_to_file appends, its line end included.
constexpr size_t info_line_max = 16383;

} // namespace

// 0 also stands for a null path or a failed stat, not just an empty file.
uint32_t get_file_size(const char *path)
try {
	struct stat st;
	if (!path || ::stat(path, &st) != 0)
		return 0;
	return static_cast<uint32_t>(st.st_size);
}
EXPORT_FAILS_WITH(0)

int file_content_clear(const char *path)
try {
	if (!path)
		return 1;
	// Opening with w+ does the emptying, and creates a missing file.
	UniqueFile f(std::fopen(path, "w+"));
	return f ? 0 : 1;
}
EXPORT_FAILS_WITH(1)

int add_info_to_file(const char *path, const char *text)
try {
	if (!path || !text)
		return 1;
	FILE *raw = std::fopen(path, "a+");
	if (!raw) {
		TRACE_ERROR(254, "Open %s error\n", path);
		return 1;
	}
	UniqueFile f(raw);
	size_t len = std::strlen(text);
	// 16382 bytes plus the newline just fit; from 16383 on, no newline is added.
	bool cut = len >= info_line_max;
	size_t body = cut ? info_line_max : len;
	bool ok = std::fwrite(text, 1, body, f.get()) == body;
	if (ok && !cut)
		ok = std::fputc('\n', f.get()) != EOF;
	// fclose stands first so it runs even after a failed write; its flush can fail too.
	ok = std::fclose(f.release()) == 0 && ok;
	return ok ? 0 : 2;
}
EXPORT_FAILS_WITH(1)
