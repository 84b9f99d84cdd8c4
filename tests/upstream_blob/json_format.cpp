// blobmsg to JSON text, as libubox's blobmsg_json prints it: its test
// programs' expected output holds these bytes.
#include "blobmsg_json.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int max_tabs = 16;

struct Printer {
	std::string out;
	bool indent;
	int level;
};

void add_separator(Printer &p)
{
	if (!p.indent)
		return;
	p.out += '\n';
	p.out.append(size_t(p.level < max_tabs ? p.level : max_tabs), '\t');
}

void add_string(Printer &p, const char *s)
{
	static const char named[][2] = {{'\b', 'b'}, {'\n', 'n'}, {'\t', 't'}, {'\r', 'r'},
					{'"', '"'}, {'\\', '\\'}};
	p.out += '"';
	for (; *s; s++) {
		auto c = static_cast<unsigned char>(*s);
		const char *escape = nullptr;
		for (const auto &n : named)
			if (c == static_cast<unsigned char>(n[0]))
				escape = &n[1];
		if (escape) {
			p.out += '\\';
			p.out += *escape;
		} else if (c < ' ') {
			char hex[8];
			snprintf(hex, sizeof(hex), "\\u00%02x", c);
			p.out += hex;
		} else {
			p.out += char(c);
		}
	}
	p.out += '"';
}

void add_list(Printer &p, blob_attr *first, size_t len, bool array);

void add_scalar(Printer &p, blob_attr *attr)
{
	char text[320] = "";
	const void *data = blobmsg_data(attr);
	switch (blobmsg_type(attr)) {
	case BLOBMSG_TYPE_UNSPEC:
		snprintf(text, sizeof(text), "null");
		break;
	case BLOBMSG_TYPE_BOOL:
		snprintf(text, sizeof(text), "%s", *static_cast<const uint8_t *>(data) ? "true" : "false");
		break;
	case BLOBMSG_TYPE_INT16:
		snprintf(text, sizeof(text), "%" PRId16, int16_t(blobmsg_get_u16(attr)));
		break;
	case BLOBMSG_TYPE_INT32:
		snprintf(text, sizeof(text), "%" PRId32, int32_t(blobmsg_get_u32(attr)));
		break;
	case BLOBMSG_TYPE_INT64:
		snprintf(text, sizeof(text), "%" PRId64, int64_t(blobmsg_get_u64(attr)));
		break;
	case BLOBMSG_TYPE_DOUBLE:
		snprintf(text, sizeof(text), "%lf", blobmsg_get_double(attr));
		break;
	}
	p.out += text;
}

void add_element(Printer &p, blob_attr *attr, bool without_name)
{
	if (!blobmsg_check_attr(attr, false))
		return;
	if (!without_name && blobmsg_name(attr)[0]) {
		add_string(p, blobmsg_name(attr));
		p.out += p.indent ? ": " : ":";
	}
	auto *data = static_cast<blob_attr *>(blobmsg_data(attr));
	switch (blobmsg_type(attr)) {
	case BLOBMSG_TYPE_STRING:
		add_string(p, reinterpret_cast<const char *>(data));
		break;
	case BLOBMSG_TYPE_ARRAY:
	case BLOBMSG_TYPE_TABLE:
		add_list(p, data, blobmsg_data_len(attr), blobmsg_type(attr) == BLOBMSG_TYPE_ARRAY);
		break;
	default:
		add_scalar(p, attr);
	}
}

void add_list(Printer &p, blob_attr *first, size_t len, bool array)
{
	p.out += array ? '[' : '{';
	p.level++;
	add_separator(p);
	blob_attr *pos;
	size_t rem = len;
	bool later = false;
	__blob_for_each_attr(pos, first, rem) {
		if (later) {
			p.out += ',';
			add_separator(p);
		}
		add_element(p, pos, array);
		later = true;
	}
	p.level--;
	add_separator(p);
	p.out += array ? ']' : '}';
}

} // namespace

char *blobmsg_format_json_indent(blob_attr *attr, bool list, int indent)
{
	Printer p{{}, indent >= 0, indent};
	if (list) {
		bool array = blob_is_extended(attr) && blobmsg_type(attr) == BLOBMSG_TYPE_ARRAY;
		add_list(p, static_cast<blob_attr *>(blobmsg_data(attr)), blobmsg_data_len(attr), array);
	} else {
		add_element(p, attr, false);
	}
	// libubox's gives NULL for an empty attribute that printed nothing.
	if (p.out.empty() && blob_len(attr) == 0)
		return nullptr;
	return strdup(p.out.c_str());
}
