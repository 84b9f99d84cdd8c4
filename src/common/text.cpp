// Small text helpers: bounded copies, case, id and item lists.
#include "pelorix.h"

#include "common/export_guard.h"

#include "common/text.h"

#include <cstdlib>
#include <cstring>

namespace {

// Bytes in the UTF-8 sequence lead starts, 0 when it starts none.
size_t sequence_length(unsigned char lead)
{
	if (lead < 0x80)
		return 1;
	if (lead >= 0xC2 && lead <= 0xDF)
		return 2;
	if (lead >= 0xE0 && lead <= 0xEF)
		return 3;
	return lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
}

bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Testing at == list first keeps at[-1] from reading before the list. For item "2" in "12,2" the
// match at offset 1 follows a '1' and is refused; the one at offset 3 is accepted.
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

size_t utf8_fit(const char *text, size_t width)
{
	size_t n = strnlen(text, width);
	if (n < width || text[n] == '\0')
		return n;
	// A NUL is no continuation byte, so no read goes past the text's end.
	for (size_t at = 0; at < n;) {
		size_t len = sequence_length(static_cast<unsigned char>(text[at]));
		for (size_t i = 1; i < len; i++)
			if (!is_continuation(static_cast<unsigned char>(text[at + i])))
				return n;
		if (len == 0)
			return n;
		if (at + len > n)
			return at;
		at += len;
	}
	return n;
}

void pad_text(char *out, const char *text, size_t width)
{
	size_t len = text ? strnlen(text, width - 1) : 0;
	if (len)
		std::memcpy(out, text, len);
	std::memset(out + len, 0, width - len);
}

void str_upper(char *text)
try {
	if (!text)
		return;
	for (; *text; text++)
		if (*text >= 'a' && *text <= 'z')
			*text = static_cast<char>(*text - 'a' + 'A');
}
EXPORT_FAILS_WITH()

int parse_id_string(char *text, uint32_t *ids, int max)
try {
	if (!text)
		return 0;
	int count = 0;
	for (char *item = text; *item;) {
		char *comma = std::strchr(item, ',');
		// Cuts the caller's own text: "1,2" is left reading as "1".
		if (comma)
			*comma = '\0';
		if (*item) {
			// Counts every non-empty item, even one out of range: "3,,9" with max 4 returns 2 but
			// stores only ids[2] = 3. Other slots are left as they were.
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
EXPORT_FAILS_WITH(0)

char *get_delete_pos(const char *list, const char *item)
try {
	if (!list || !item)
		return nullptr;
	size_t len = std::strlen(item);
	for (const char *at = list; (at = std::strstr(at, item)); at++) {
		if (is_whole_item(list, at, len))
			return const_cast<char *>(at);
		// An empty item matches at the terminator too; stepping past it would read beyond the
		// list.
		if (*at == '\0')
			break;
	}
	return nullptr;
}
EXPORT_FAILS_WITH(nullptr)
