// Small text and file helpers.
#include <pelorix.h>

#include "common/text.h"
#include "common/trace.h"
#include "common/unique.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace {

// Longest line add_info_to_file appends, its line end included.
constexpr size_t info_line_max = 16383;

bool is_whole_item(const char *list, const char *at, size_t len)
{
	bool starts = at == list || at[-1] == ',';
	bool ends = at[len] == ',' || at[len] == '\0';
	return starts && ends;
}

} // namespace

void copy_text(char *out, const char *text, size_t width)
{
	size_t len = strnlen(text, width - 1);
	std::memcpy(out, text, len);
	out[len] = '\0';
}

void pad_text(char *out, const char *text, size_t width)
{
	size_t len = text ? strnlen(text, width - 1) : 0;
	if (len)
		std::memcpy(out, text, len);
	std::memset(out + len, 0, width - len);
}

void str_upper(char *text)
{
	if (!text)
		return;
	for (; *text; text++)
		if (*text >= 'a' && *text <= 'z')
			*text = static_cast<char>(*text - 'a' + 'A');
}

int parse_id_string(char *text, uint32_t *ids, int max)
{
	if (!text)
		return 0;
	int count = 0;
	for (char *item = text; *item;) {
		char *comma = std::strchr(item, ',');
		if (comma)
			*comma = '\0';
		if (*item) {
			count++;
			long n = std::strtol(item, nullptr, 10);
			if (ids && n >= 1 && n <= max)
				ids[n - 1] = static_cast<uint32_t>(n);
		}
		if (!comma)
			break;
		item = comma + 1;
	}
	return count;
}

char *get_delete_pos(const char *list, const char *item)
{
	if (!list || !item)
		return nullptr;
	size_t len = std::strlen(item);
	for (const char *at = list; (at = std::strstr(at, item)); at++) {
		if (is_whole_item(list, at, len))
			return const_cast<char *>(at);
		if (*at == '\0')
			break;
	}
	return nullptr;
}

uint32_t get_file_size(const char *path)
{
	struct stat st;
	if (!path || ::stat(path, &st) != 0)
		return 0;
	return static_cast<uint32_t>(st.st_size);
}

int file_content_clear(const char *path)
{
	if (!path)
		return 1;
	UniqueFile f(std::fopen(path, "w+"));
	return f ? 0 : 1;
}

int add_info_to_file(const char *path, const char *text)
{
	if (!path || !text)
		return 1;
	FILE *raw = std::fopen(path, "a+");
	if (!raw) {
		TRACE_ERROR(254, "Open %s error\n", path);
		return 1;
	}
	UniqueFile f(raw);
	size_t len = std::strlen(text);
	bool cut = len >= info_line_max;
	size_t body = cut ? info_line_max : len;
	bool ok = std::fwrite(text, 1, body, f.get()) == body;
	if (ok && !cut)
		ok = std::fputc('\n', f.get()) != EOF;
	ok = std::fclose(f.release()) == 0 && ok;
	return ok ? 0 : 2;
}
