/*
 * Converts blobmsg attributes to JSON or text, and JSON back to attributes. The readers validate
 * an attribute first and fall back to hex, so malformed input still yields a value. Containers are
 * handled by recursion in both directions. A round trip can change types: true is sent as INT8 and
 * reads back as the number 1.
 */
#include "json.h"

#include <cctype>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Indexed by the blobmsg type number, so the order must follow that enum. attr_type_name validates
// first, which keeps the index in range.
const char *const type_names[] = {
	"UNSPEC", "ARRAY", "TABLE", "STRING", "INT64", "INT32", "INT16", "INT8", "DOUBLE",
};

bool valid(const blob_attr *attr)
{
	return blob_is_extended(attr) && blobmsg_check_attr(attr, false);
}

// Casting to the signed type of the same width restores the sign: an INT8 of 0xff gives -1.
// Anything unlisted is read as INT8, so callers check is_integer_type first.
int64_t int_value(const blob_attr *a)
{
	blob_attr *attr = const_cast<blob_attr *>(a);
	switch (blobmsg_type(attr)) {
	case BLOBMSG_TYPE_INT64: return static_cast<int64_t>(blobmsg_get_u64(attr));
	case BLOBMSG_TYPE_INT32: return static_cast<int32_t>(blobmsg_get_u32(attr));
	case BLOBMSG_TYPE_INT16: return static_cast<int16_t>(blobmsg_get_u16(attr));
	default: return static_cast<int8_t>(blobmsg_get_u8(attr));
	}
}

bool is_integer_type(int type)
{
	return type == BLOBMSG_TYPE_INT64 || type == BLOBMSG_TYPE_INT32 ||
	       type == BLOBMSG_TYPE_INT16 || type == BLOBMSG_TYPE_INT8;
}

} // namespace

const char *attr_type_name(const blob_attr *attr)
{
	if (!valid(attr))
		return "INVALID";
	return type_names[blobmsg_type(attr)];
}

std::string hex_of(const void *data, size_t len)
{
	static const char digits[] = "0123456789abcdef";
	const unsigned char *p = static_cast<const unsigned char *>(data);
	std::string out;
	out.reserve(len * 2);
	for (size_t i = 0; i < len; i++) {
		out += digits[p[i] >> 4];
		out += digits[p[i] & 15];
	}
	return out;
}

// Blanks are dropped before pairing, so "0a 1f" gives the two bytes 0x0a and 0x1f. After a bad
// digit bytes holds the pairs read so far; use it only when the result is true.
bool bytes_of_hex(const std::string &text, std::string &bytes)
{
	std::string clean;
	for (char c : text)
		if (c != ' ' && c != '\n' && c != '\t')
			clean += c;
	if (clean.size() % 2)
		return false;
	bytes.clear();
	for (size_t i = 0; i < clean.size(); i += 2) {
		unsigned v;
		// Both characters are checked because sscanf alone would accept "4g" as 4.
		if (!std::isxdigit(static_cast<unsigned char>(clean[i])) ||
		    !std::isxdigit(static_cast<unsigned char>(clean[i + 1])) ||
		    std::sscanf(clean.c_str() + i, "%2x", &v) != 1)
			return false;
		bytes += static_cast<char>(v);
	}
	return true;
}

Json json_of_attr(const blob_attr *a)
{
	blob_attr *attr = const_cast<blob_attr *>(a);
	if (!valid(attr))
		return Json(cJSON_CreateString(hex_of(attr, blob_raw_len(attr)).c_str()));
	int type = blobmsg_type(attr);
	if (type == BLOBMSG_TYPE_STRING)
		return Json(cJSON_CreateString(blobmsg_get_string(attr)));
	if (is_integer_type(type))
		return Json(cJSON_CreateNumber(static_cast<double>(int_value(attr))));
	if (type == BLOBMSG_TYPE_DOUBLE)
		return Json(cJSON_CreateNumber(blobmsg_get_double(attr)));
	if (type == BLOBMSG_TYPE_TABLE || type == BLOBMSG_TYPE_ARRAY) {
		Json out(type == BLOBMSG_TYPE_TABLE ? cJSON_CreateObject() : cJSON_CreateArray());
		blob_attr *pos;
		size_t rem;
		blobmsg_for_each_attr(pos, attr, rem) {
			// release hands the child to the parent, which then frees it.
			Json child = json_of_attr(pos);
			if (type == BLOBMSG_TYPE_TABLE)
				cJSON_AddItemToObject(out.get(), blobmsg_name(pos), child.release());
			else
				cJSON_AddItemToArray(out.get(), child.release());
		}
		return out;
	}
	return Json(cJSON_CreateString(hex_of(blobmsg_data(attr), blobmsg_data_len(attr)).c_str()));
}

std::string text_of_attr(const blob_attr *a)
{
	blob_attr *attr = const_cast<blob_attr *>(a);
	if (!valid(attr))
		return hex_of(attr, blob_raw_len(attr));
	int type = blobmsg_type(attr);
	if (type == BLOBMSG_TYPE_STRING)
		return blobmsg_get_string(attr);
	// Printing the integer directly keeps INT64 values above 2^53 exact, where a JSON double would
	// round them.
	if (is_integer_type(type))
		return std::to_string(int_value(attr));
	if (type == BLOBMSG_TYPE_UNSPEC)
		return hex_of(blobmsg_data(attr), blobmsg_data_len(attr));
	Json value = json_of_attr(attr);
	if (type == BLOBMSG_TYPE_DOUBLE) {
		char buf[64];
		// 17 significant digits are enough to read back the same double; 0.1 prints as
		// 0.10000000000000001.
		std::snprintf(buf, sizeof buf, "%.17g", value->valuedouble);
		return buf;
	}
	char *text = cJSON_PrintUnformatted(value.get());
	std::string out = text ? text : "";
	cJSON_free(text);
	return out;
}

// item must not be null, since its value is read before its type is checked.
bool is_int32(const cJSON *item)
{
	double v = item->valuedouble;
	return cJSON_IsNumber(item) && std::floor(v) == v && v >= INT32_MIN && v <= INT32_MAX;
}

void add_json(blob_buf *buf, const char *name, const cJSON *item)
{
	if (cJSON_IsString(item)) {
		blobmsg_add_string(buf, name, item->valuestring);
	} else if (cJSON_IsBool(item)) {
		blobmsg_add_u8(buf, name, cJSON_IsTrue(item));
	} else if (is_int32(item)) {
		blobmsg_add_u32(buf, name, static_cast<uint32_t>(static_cast<int32_t>(item->valuedouble)));
	} else if (cJSON_IsNumber(item)) {
		double v = item->valuedouble;
		// 3000000000 goes out as INT64 and 0.5 as DOUBLE. The bound lies just under 2^63, so the
		// cast cannot overflow; larger whole numbers go out as DOUBLE.
		if (std::floor(v) == v && std::fabs(v) < 9.2e18)
			blobmsg_add_u64(buf, name, static_cast<uint64_t>(static_cast<int64_t>(v)));
		else
			blobmsg_add_double(buf, name, v);
	} else if (cJSON_IsObject(item) || cJSON_IsArray(item)) {
		bool array = cJSON_IsArray(item);
		void *cookie = array ? blobmsg_open_array(buf, name) : blobmsg_open_table(buf, name);
		const cJSON *child;
		cJSON_ArrayForEach(child, item)
			add_json(buf, array ? nullptr : child->string, child);
		array ? blobmsg_close_array(buf, cookie) : blobmsg_close_table(buf, cookie);
	} else {
		blobmsg_add_field(buf, BLOBMSG_TYPE_UNSPEC, name, nullptr, 0);
	}
}
