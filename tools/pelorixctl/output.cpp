#include "output.h"

#include "text.h"

#include <cjson/cJSON.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>

namespace ctl {

// A length of 0 marks a byte that starts no valid sequence. The body tests for it before the
// increment runs, so the loop cannot stand still.
bool is_utf8(const std::string &s)
{
	for (size_t i = 0; i < s.size(); i += utf8_length(s, i))
		if (utf8_length(s, i) == 0)
			return false;
	return true;
}

std::string hex_of(const std::string &s)
{
	static const char digits[] = "0123456789abcdef";
	std::string out;
	for (unsigned char c : s) {
		// The byte 0xC3 gives digits[12] and digits[3], "c3". The loop variable is unsigned
		// because a negative char would index before the table.
		out += digits[c >> 4];
		out += digits[c & 15];
	}
	return out;
}

// JSON texts must be UTF-8: a stray byte becomes U+FFFD (the member's
// NAME_hex twin keeps the bytes).
std::string json_text(const std::string &s)
{
	std::string out;
	for (size_t i = 0; i < s.size();) {
		size_t len = utf8_length(s, i);
		if (len == 0) {
			out += "\xEF\xBF\xBD";
			// Moves on by one byte only, so a valid sequence right after the stray byte is still
			// found.
			i++;
			continue;
		}
		out.append(s, i, len);
		i += len;
	}
	return out;
}

namespace {

// cJSON_Delete frees a whole tree, so only a root may be held this way; a child that was added
// belongs to its parent.
struct JsonDeleter {
	void operator()(cJSON *j) const { cJSON_Delete(j); }
};
using UniqueJson = std::unique_ptr<cJSON, JsonDeleter>;

cJSON *json_of(const Value &v)
{
	switch (v.type) {
	case Value::Type::Null:
		return cJSON_CreateNull();
	case Value::Type::Bool:
		return cJSON_CreateBool(v.u != 0);
	case Value::Type::Signed:
	case Value::Type::Unsigned:
		// cJSON keeps numbers as doubles, which are exact only up to 2^53: 9007199254740993 would
		// become 9007199254740992. The raw digits avoid that.
		return cJSON_CreateRaw(v.scalar_text().c_str());
	case Value::Type::Text:
		return cJSON_CreateString(json_text(v.text).c_str());
	case Value::Type::Object: {
		cJSON *o = cJSON_CreateObject();
		for (const auto &[name, member] : v.members) {
			cJSON_AddItemToObject(o, name.c_str(), json_of(member));
			if (!member.label.empty())
				cJSON_AddItemToObject(o, (name + name_suffix).c_str(), cJSON_CreateString(member.label.c_str()));
			// Works from the original bytes, not from the text json_text has already altered. Only
			// members of objects get this twin, as it needs a name to hang on.
			if (member.type == Value::Type::Text && !is_utf8(member.text))
				cJSON_AddItemToObject(o, (name + hex_suffix).c_str(),
						      cJSON_CreateString(hex_of(member.text).c_str()));
		}
		return o;
	}
	case Value::Type::Array: {
		cJSON *a = cJSON_CreateArray();
		for (const Value &item : v.items)
			cJSON_AddItemToArray(a, json_of(item)); // texts in lists are MACs: ASCII
		return a;
	}
	}
	return cJSON_CreateNull();
}

// Control bytes could move the cursor or recolour the terminal, and bytes
// that are not UTF-8 would print as garbage: show both as \xNN.
std::string printable(const std::string &s)
{
	// An empty text would leave a blank cell, so it is shown as two quotes.
	if (s.empty())
		return "\"\"";
	std::string out;
	for (size_t i = 0; i < s.size();) {
		size_t len = utf8_length(s, i);
		unsigned char c = s[i];
		if (len == 0 || c < 0x20 || c == 0x7F) {
			// Holds the backslash, the x, two digits and the NUL: the byte 0x1B becomes \x1b.
			char esc[5];
			std::snprintf(esc, sizeof esc, "\\x%02x", c);
			out += esc;
			i++;
			continue;
		}
		out.append(s, i, len);
		i += len;
	}
	return out;
}

std::string cell(const Value &v)
{
	// In the table a code's name replaces its number; the JSON form gives both.
	if (!v.label.empty())
		return v.label;
	return v.type == Value::Type::Text ? printable(v.text) : v.scalar_text();
}

struct Range {
	uint32_t first, last;
};

// East Asian wide characters: two terminal columns each.
constexpr Range wide_ranges[] = {
	{0x1100, 0x115F}, {0x2E80, 0x303E}, {0x3041, 0xA4CF}, {0xAC00, 0xD7A3}, {0xF900, 0xFAFF},
	{0xFE30, 0xFE4F}, {0xFF00, 0xFF60}, {0xFFE0, 0xFFE6}, {0x20000, 0x3FFFD},
};

bool is_wide(uint32_t cp)
{
	for (const Range &r : wide_ranges)
		if (cp >= r.first && cp <= r.last)
			return true;
	return false;
}

// Terminal columns of a printable text.
size_t columns(const std::string &s)
{
	size_t n = 0;
	for (size_t i = 0; i < s.size();) {
		size_t len = utf8_length(s, i);
		if (len == 0)
			len = 1;
		// Two letters and U+4E2D make 2 + 2 = 4 columns although they take 5 bytes, so padding by
		// byte count would leave the columns crooked.
		n += len > 1 && is_wide(utf8_code_point(s, i, len)) ? 2 : 1;
		i += len;
	}
	return n;
}

std::string pad(const std::string &s, size_t width)
{
	size_t w = columns(s);
	// A text wider than the column is kept whole; the comparison also keeps the unsigned
	// difference from wrapping.
	return s + std::string(width > w ? width - w : 0, ' ');
}

bool is_flat_object(const Value &v)
{
	return v.type == Value::Type::Object &&
	       std::all_of(v.members.begin(), v.members.end(), [](const auto &m) { return m.second.is_scalar(); });
}

void print_members(const Value &obj, const std::string &indent, std::string &out);

// Records with scalar fields only: one row each under a header.
void print_columns(const Value &list, const std::string &indent, std::string &out)
{
	// The first record supplies the header, so the list must not be empty. Later records are
	// matched by position: a shorter one leaves blank cells, and members beyond the header are not
	// shown.
	const auto &first = list.items.front().members;
	std::vector<size_t> width(first.size());
	for (size_t c = 0; c < first.size(); c++)
		width[c] = columns(first[c].first);
	for (const Value &row : list.items)
		for (size_t c = 0; c < row.members.size() && c < width.size(); c++)
			width[c] = std::max(width[c], columns(cell(row.members[c].second)));
	auto line = [&](auto text_of) {
		std::string l = indent;
		// The gap of two spaces follows each column but the last, so lines gain no trailing
		// blanks.
		for (size_t c = 0; c < width.size(); c++)
			l += c + 1 < width.size() ? pad(text_of(c), width[c] + 2) : text_of(c);
		out += l + "\n";
	};
	line([&](size_t c) { return first[c].first; });
	for (const Value &row : list.items)
		line([&](size_t c) { return c < row.members.size() ? cell(row.members[c].second) : ""; });
}

void print_value(const std::string &name, const Value &v, size_t key_width, const std::string &indent,
		 std::string &out)
{
	if (v.is_scalar()) {
		out += indent + pad(name, key_width + 2) + cell(v) + (v.note.empty() ? "" : " (" + v.note + ")") + "\n";
		return;
	}
	if (v.type == Value::Type::Object) {
		out += indent + name + ":\n";
		print_members(v, indent + "  ", out);
		return;
	}
	out += indent + name + ": " + std::to_string(v.items.size()) + (v.items.size() == 1 ? " item" : " items") + "\n";
	if (v.items.empty())
		return;
	if (std::all_of(v.items.begin(), v.items.end(), is_flat_object)) {
		print_columns(v, indent + "  ", out);
		return;
	}
	for (size_t i = 0; i < v.items.size(); i++) {
		if (v.items[i].is_scalar())
			out += indent + "  " + cell(v.items[i]) + "\n";
		else
			print_value("[" + std::to_string(i) + "]", v.items[i], 0, indent + "  ", out);
	}
}

void print_members(const Value &obj, const std::string &indent, std::string &out)
{
	// Only scalars share a line with their name, so longer names of objects and lists do not widen
	// the column.
	size_t key_width = 0;
	for (const auto &m : obj.members)
		if (m.second.is_scalar())
			key_width = std::max(key_width, m.first.size());
	for (const auto &[name, member] : obj.members)
		print_value(name, member, key_width, indent, out);
}

} // namespace

std::string to_json(const Value &v, bool pretty)
{
	UniqueJson j(json_of(v));
	// The text comes from cJSON's allocator and goes back through cJSON_free, after the return
	// value has been copied from it.
	std::unique_ptr<char, decltype(&cJSON_free)> text(pretty ? cJSON_Print(j.get()) : cJSON_PrintUnformatted(j.get()),
							   cJSON_free);
	return text ? text.get() : "null";
}

std::string to_table(const Value &v)
{
	const Value *op = v.member("operation");
	std::string out = op ? op->text + ":" : "";
	Value rest = Value::object();
	bool first = true; // the result, when it is a scalar, shares the first line
	const Value *status_name = v.member("status_name");
	for (const auto &[name, member] : v.members) {
		if (name == "operation" || name == "status_name")
			continue;
		// Only the first member besides the two skipped names can join the first line. With the
		// members operation get_ifname_mtu and value 1500, that line reads "get_ifname_mtu: value
		// 1500". If the first one is an object or a list, later scalars go below as well, because
		// first is cleared either way.
		if (first && member.is_scalar())
			out += " " + name + " " + cell(member) + (status_name ? " " + status_name->text : "") +
			       (member.note.empty() ? "" : " (" + member.note + ")");
		else
			rest.add(name, member);
		first = false;
	}
	out += "\n";
	print_members(rest, "  ", out);
	return out;
}

} // namespace ctl
