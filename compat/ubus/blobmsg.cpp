// blobmsg builders, validation and policy parsers.
#include <libubox/blobmsg.h>

#include "nest.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace {

// The name length is stored in a 16-bit field.
constexpr size_t max_namelen = 0xffff;

struct value_len {
	size_t min;
	size_t max;
};

// Value sizes by type; a STRING must also end in its NUL.
constexpr value_len value_lens[__BLOBMSG_TYPE_LAST] = {
	{0, SIZE_MAX}, // UNSPEC
	{0, SIZE_MAX}, // ARRAY
	{0, SIZE_MAX}, // TABLE
	{1, SIZE_MAX}, // STRING
	{8, 8},        // INT64
	{4, 4},        // INT32
	{2, 2},        // INT16
	{1, 1},        // INT8
	{8, SIZE_MAX}, // DOUBLE
};

// The type indexes value_lens, so callers must have checked its range. The minimum of 1 for
// strings keeps value[len - 1] inside the value.
bool value_valid(unsigned int type, const char *value, size_t len)
{
	const value_len &limits = value_lens[type];
	if (len < limits.min || len > limits.max)
		return false;
	return type != BLOBMSG_TYPE_STRING || value[len - 1] == '\0';
}

bool is_integer(int type)
{
	return type == BLOBMSG_TYPE_INT8 || type == BLOBMSG_TYPE_INT16 ||
	       type == BLOBMSG_TYPE_INT32 || type == BLOBMSG_TYPE_INT64;
}

// BLOBMSG_CAST_INT64 takes an integer of any width, so the reader of such a slot must still look
// at the attribute's type.
bool type_accepted(enum blobmsg_type wanted, int type)
{
	if (wanted == BLOBMSG_TYPE_UNSPEC || int(wanted) == type)
		return true;
	return wanted == BLOBMSG_CAST_INT64 && is_integer(type);
}

bool name_equal(const char *wanted, const blob_attr *attr)
{
	auto *hdr = static_cast<const blobmsg_hdr *>(blob_data(attr));
	size_t len = blobmsg_namelen(hdr);
	return strlen(wanted) == len && memcmp(wanted, hdr->name, len) == 0;
}

// Fills every empty slot whose row names this (validated, named) attribute.
void fill_named_slots(const blobmsg_policy *policy, int n, blob_attr **tb, blob_attr *attr)
{
	int type = blobmsg_type(attr);

	// Does not stop at a match, so rows that share a name are all filled. A filled slot is left
	// alone: of two attributes with the same name and an accepted type, the first wins.
	for (int i = 0; i < n; i++) {
		if (!policy[i].name || tb[i] || !type_accepted(policy[i].type, type))
			continue;
		if (name_equal(policy[i].name, attr))
			tb[i] = attr;
	}
}

// Appends an attribute with its name header; the value is left zero.
blob_attr *blobmsg_new(blob_buf *buf, int type, const char *name, unsigned int len)
{
	if (!name)
		name = "";
	size_t namelen = strlen(name);
	if (namelen > max_namelen)
		return nullptr;
	// The header covers the length field, the name and its NUL, padded so that the value starts
	// aligned: "idx" takes 2 + 3 + 1 = 6 bytes, padded to 8.
	size_t hdrlen = size_t(blobmsg_hdrlen(unsigned(namelen)));
	if (len > BLOB_ATTR_LEN_MASK - hdrlen)
		return nullptr;

	blob_attr *attr = blob_new(buf, type, int(hdrlen + len));
	if (!attr)
		return nullptr;
	// Marks that a name header is present. Unnamed elements have one too, with a name length of 0.
	attr->id_len |= cpu_to_be32(BLOB_ATTR_EXTENDED);
	auto *hdr = static_cast<blobmsg_hdr *>(blob_data(attr));
	hdr->namelen = cpu_to_be16(uint16_t(namelen));
	// The name's NUL is not copied; blob_new has already zeroed the payload.
	memcpy(hdr->name, name, namelen);
	return attr;
}

} // namespace

// Checks from the outside in, so that nothing is read before its bounds are known: first the
// attribute's length against len, then the name header, then the type and value. With name set, a
// missing or empty name fails.
bool blobmsg_check_attr_len(const blob_attr *attr, bool name, size_t len)
{
	if (!attr || len < sizeof(blob_attr))
		return false;
	size_t raw = blob_raw_len(attr);
	if (raw < sizeof(blob_attr) || raw > len)
		return false;

	auto *payload = static_cast<const char *>(blob_data(attr));
	size_t payload_len = raw - sizeof(blob_attr);
	size_t hdrlen = 0;
	if (blob_is_extended(attr)) {
		if (payload_len < sizeof(blobmsg_hdr))
			return false;
		size_t namelen = blobmsg_namelen(reinterpret_cast<const blobmsg_hdr *>(payload));
		hdrlen = size_t(blobmsg_hdrlen(unsigned(namelen)));
		if ((name && namelen == 0) || hdrlen > payload_len)
			return false;
		if (payload[sizeof(blobmsg_hdr) + namelen] != '\0')
			return false;
	} else if (name) {
		return false;
	}

	unsigned int type = blob_id(attr);
	// Must come before value_valid, which uses the type as a table index.
	if (type > BLOBMSG_TYPE_LAST)
		return false;
	return value_valid(type, payload + hdrlen, payload_len - hdrlen);
}

bool blobmsg_check_attr(const blob_attr *attr, bool name)
{
	return attr && blobmsg_check_attr_len(attr, name, blob_raw_len(attr));
}

// Returns the number of members, 0 for an empty array, or -1 as soon as one has the wrong type or
// fails its check.
int blobmsg_check_array_len(const blob_attr *attr, int type, size_t len)
{
	if (type < 0 || type > BLOBMSG_TYPE_LAST || !blobmsg_check_attr_len(attr, false, len))
		return -1;
	int id = blobmsg_type(attr);
	if (id != BLOBMSG_TYPE_ARRAY && id != BLOBMSG_TYPE_TABLE)
		return -1;

	// Table members must be named, array elements need not.
	bool named = id == BLOBMSG_TYPE_TABLE;
	int count = 0;
	blob_attr *pos;
	size_t rem;
	blobmsg_for_each_attr(pos, attr, rem) {
		if (type != BLOBMSG_TYPE_UNSPEC && blobmsg_type(pos) != type)
			return -1;
		// The limit is what remains of the parent, so a member cannot claim bytes beyond it.
		if (!blobmsg_check_attr_len(pos, named, rem))
			return -1;
		count++;
	}
	return count;
}

int blobmsg_check_array(const blob_attr *attr, int type)
{
	if (!attr)
		return -1;
	return blobmsg_check_array_len(attr, type, blob_raw_len(attr));
}

bool blobmsg_check_attr_list(const blob_attr *attr, int type)
{
	return blobmsg_check_array(attr, type) >= 0;
}

// A return of 0 does not mean that every field was found: absent or wrongly typed ones leave their
// slot null. On -1, slots filled before the bad attribute keep their pointers, which point into
// data.
int blobmsg_parse(const blobmsg_policy *policy, int policy_len,
		  blob_attr **tb, void *data, unsigned int len)
{
	if (policy_len > 0)
		memset(tb, 0, sizeof(*tb) * size_t(policy_len));
	if (!data || !len)
		return -EINVAL;

	blob_attr *pos;
	size_t rem = len;
	__blob_for_each_attr(pos, data, rem) {
		if (!blobmsg_check_attr_len(pos, false, rem))
			return -1;
		if (blob_is_extended(pos))
			fill_named_slots(policy, policy_len, tb, pos);
	}
	return 0;
}

int blobmsg_parse_array(const blobmsg_policy *policy, int policy_len,
			blob_attr **tb, void *data, unsigned int len)
{
	if (policy_len <= 0)
		return 0;
	memset(tb, 0, sizeof(*tb) * size_t(policy_len));
	if (!data)
		return 0;

	// Advances only when an element is taken. With rows STRING and INT32, the elements "a", "b", 7
	// fill the rows with "a" and 7; "b" is passed over.
	int i = 0;
	blob_attr *pos;
	size_t rem = len;
	__blob_for_each_attr(pos, data, rem) {
		// An element of another type leaves the row waiting, unchecked.
		if (policy[i].type != BLOBMSG_TYPE_UNSPEC && blobmsg_type(pos) != int(policy[i].type))
			continue;
		if (!blobmsg_check_attr_len(pos, false, rem))
			return -1;
		tb[i++] = pos;
		// Keeps policy[i] inside the table; elements after the last filled row are not checked.
		if (i == policy_len)
			break;
	}
	return 0;
}

int blobmsg_add_field(blob_buf *buf, int type, const char *name,
		      const void *data, unsigned int len)
{
	blob_attr *attr = blobmsg_new(buf, type, name, len);
	if (!attr)
		return -1;
	// Without data the value stays as the zeros from blob_new.
	if (data && len)
		memcpy(blobmsg_data(attr), data, len);
	return 0;
}

// Returns the cookie that closes the nest, or null on failure. Until it is closed, new fields go
// into this array or table.
void *blobmsg_open_nested(blob_buf *buf, const char *name, bool array)
{
	int type = array ? BLOBMSG_TYPE_ARRAY : BLOBMSG_TYPE_TABLE;
	blob_attr *attr = blobmsg_new(buf, type, name, 0);
	return attr ? blob_nest_enter(buf, attr) : nullptr;
}
