// JSON text into blobmsg, typed as libubox's blobmsg_json adds it: whole
// numbers in 32 bits when they fit, else 64; other numbers double;
// booleans as INT8; null as UNSPEC.
#include "blobmsg_json.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct Reader {
	const char *p;
	blob_buf *buf;
};

bool read_value(Reader &r, const char *name);

void skip_space(Reader &r)
{
	while (*r.p == ' ' || *r.p == '\t' || *r.p == '\n' || *r.p == '\r')
		r.p++;
}

bool take(Reader &r, char c)
{
	skip_space(r);
	if (*r.p != c)
		return false;
	r.p++;
	return true;
}

bool take_word(Reader &r, const char *word)
{
	size_t n = strlen(word);
	if (strncmp(r.p, word, n) != 0)
		return false;
	r.p += n;
	return true;
}

void put_utf8(std::string &out, unsigned long cp)
{
	if (cp < 0x80) {
		out += char(cp);
	} else if (cp < 0x800) {
		out += char(0xc0 | (cp >> 6));
		out += char(0x80 | (cp & 0x3f));
	} else if (cp < 0x10000) {
		out += char(0xe0 | (cp >> 12));
		out += char(0x80 | ((cp >> 6) & 0x3f));
		out += char(0x80 | (cp & 0x3f));
	} else {
		out += char(0xf0 | (cp >> 18));
		out += char(0x80 | ((cp >> 12) & 0x3f));
		out += char(0x80 | ((cp >> 6) & 0x3f));
		out += char(0x80 | (cp & 0x3f));
	}
}

bool read_hex4(Reader &r, unsigned long &cp)
{
	char hex[5] = {};
	for (int i = 0; i < 4; i++) {
		if (!isxdigit(static_cast<unsigned char>(r.p[i])))
			return false;
		hex[i] = r.p[i];
	}
	r.p += 4;
	cp = strtoul(hex, nullptr, 16);
	return true;
}

bool read_escape(Reader &r, std::string &out)
{
	static const char simple[][2] = {{'"', '"'}, {'\\', '\\'}, {'/', '/'}, {'b', '\b'},
					 {'f', '\f'}, {'n', '\n'}, {'r', '\r'}, {'t', '\t'}};
	char c = *r.p++;
	for (const auto &s : simple) {
		if (c == s[0]) {
			out += s[1];
			return true;
		}
	}
	unsigned long cp;
	if (c != 'u' || !read_hex4(r, cp))
		return false;
	// A high surrogate takes the low one that follows it.
	unsigned long low;
	if (cp >= 0xd800 && cp < 0xdc00 && take_word(r, "\\u") && read_hex4(r, low) &&
	    low >= 0xdc00 && low < 0xe000)
		cp = 0x10000 + ((cp - 0xd800) << 10) + (low - 0xdc00);
	put_utf8(out, cp);
	return true;
}

bool read_string(Reader &r, std::string &out)
{
	if (!take(r, '"'))
		return false;
	while (*r.p != '"') {
		if (!*r.p || static_cast<unsigned char>(*r.p) < ' ')
			return false;
		if (*r.p == '\\') {
			r.p++;
			if (!read_escape(r, out))
				return false;
		} else {
			out += *r.p++;
		}
	}
	r.p++;
	return true;
}

bool read_number(Reader &r, const char *name)
{
	const char *start = r.p;
	char *end;
	long long whole = strtoll(start, &end, 10);
	if (end == start)
		return false;
	if (*end == '.' || *end == 'e' || *end == 'E') {
		double d = strtod(start, &end);
		r.p = end;
		return blobmsg_add_double(r.buf, name, d) == 0;
	}
	r.p = end;
	if (whole >= INT32_MIN && whole <= INT32_MAX)
		return blobmsg_add_u32(r.buf, name, uint32_t(whole)) == 0;
	return blobmsg_add_u64(r.buf, name, uint64_t(whole)) == 0;
}

// Members (or elements) up to the closing bracket; the opening one is read.
bool read_members(Reader &r, bool array)
{
	char close = array ? ']' : '}';
	if (take(r, close))
		return true;
	do {
		std::string key;
		if (!array && (!read_string(r, key) || !take(r, ':')))
			return false;
		if (!read_value(r, array ? nullptr : key.c_str()))
			return false;
	} while (take(r, ','));
	return take(r, close);
}

bool read_nested(Reader &r, const char *name, bool array)
{
	void *cookie = blobmsg_open_nested(r.buf, name, array);
	if (!cookie)
		return false;
	bool ok = read_members(r, array);
	blobmsg_close_table(r.buf, cookie);
	return ok;
}

bool read_value(Reader &r, const char *name)
{
	skip_space(r);
	switch (*r.p) {
	case '{':
		r.p++;
		return read_nested(r, name, false);
	case '[':
		r.p++;
		return read_nested(r, name, true);
	case '"': {
		std::string s;
		return read_string(r, s) && blobmsg_add_string(r.buf, name, s.c_str()) == 0;
	}
	}
	if (take_word(r, "true"))
		return blobmsg_add_u8(r.buf, name, 1) == 0;
	if (take_word(r, "false"))
		return blobmsg_add_u8(r.buf, name, 0) == 0;
	if (take_word(r, "null"))
		return blobmsg_add_field(r.buf, BLOBMSG_TYPE_UNSPEC, name, nullptr, 0) == 0;
	return read_number(r, name);
}

} // namespace

bool blobmsg_add_json_from_string(blob_buf *buf, const char *str)
{
	Reader r{str, buf};
	if (!take(r, '{') || !read_members(r, false))
		return false;
	skip_space(r);
	return *r.p == '\0';
}
