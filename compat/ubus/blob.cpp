// Blob buffers and plain blob attributes.
#include <libubox/blob.h>

#include "nest.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// The buffer grows in steps of this many bytes.
constexpr int grow_step = 256;
// Added to a nesting offset so that a nest at offset 0 is not a NULL cookie.
constexpr uintptr_t cookie_bias = 1;

// Rounds up to the next multiple of the alignment, which must be a power of two: with 4, a length
// of 5 becomes 8 and 8 stays 8.
size_t pad_to_align(size_t len)
{
	return (len + BLOB_ATTR_ALIGN - 1) & ~size_t(BLOB_ATTR_ALIGN - 1);
}

char *base_of(blob_buf *buf)
{
	return static_cast<char *>(buf->buf);
}

// Packs id and length into one big-endian word, with the extended flag clear: id 3 and length 8
// give 0x03000008.
void write_header(blob_attr *attr, int id, size_t raw_len)
{
	uint32_t word = ((uint32_t(id) << BLOB_ATTR_ID_SHIFT) & BLOB_ATTR_ID_MASK) |
			(uint32_t(raw_len) & BLOB_ATTR_LEN_MASK);
	attr->id_len = cpu_to_be32(word);
}

bool grow_default(blob_buf *buf, int minlen)
{
	// The step is always larger than the request: 44 more bytes grow the buffer by 256, and 256
	// more grow it by 512.
	int delta = (minlen / grow_step + 1) * grow_step;
	void *mem = realloc(buf->buf, size_t(buf->buflen) + size_t(delta));
	// A failed realloc leaves the old block alone, so the buffer stays usable as it was.
	if (!mem)
		return false;
	memset(static_cast<char *>(mem) + buf->buflen, 0, size_t(delta));
	buf->buf = mem;
	buf->buflen += delta;
	return true;
}

// Makes room for `end` bytes from the start of the memory.
bool reserve(blob_buf *buf, size_t end)
{
	// A length must fit the header's length field, which caps the whole buffer too.
	if (end > BLOB_ATTR_LEN_MASK)
		return false;
	if (end <= size_t(buf->buflen))
		return true;
	return blob_buf_grow(buf, int(end - size_t(buf->buflen)));
}

// A cookie holds an offset, not an address, because adding members to the nest may move the
// memory. The first attribute, at offset 0, gets cookie 1.
void *cookie_of(blob_buf *buf, const blob_attr *attr)
{
	uintptr_t offset = uintptr_t(reinterpret_cast<const char *>(attr) - base_of(buf));
	return reinterpret_cast<void *>(offset + cookie_bias);
}

blob_attr *attr_of(blob_buf *buf, void *cookie)
{
	uintptr_t offset = reinterpret_cast<uintptr_t>(cookie) - cookie_bias;
	return reinterpret_cast<blob_attr *>(base_of(buf) + offset);
}

// Checks one attribute against its row of the rules table. minlen and
// maxlen bound the whole attribute, header included, as libubox has since
// 2019-12.
bool meets_rule(const blob_attr_info &rule, blob_attr *attr)
{
	if (rule.type < BLOB_ATTR_LAST &&
	    !blob_check_type(blob_data(attr), unsigned(blob_len(attr)), int(rule.type)))
		return false;
	size_t raw = blob_raw_len(attr);
	if (rule.minlen && raw < rule.minlen)
		return false;
	if (rule.maxlen && raw > rule.maxlen)
		return false;
	return !rule.validate || rule.validate(&rule, attr);
}

// Fills data[id] with the last valid attribute of each id below max.
int parse_list(blob_attr *first, size_t rem, blob_attr **data,
	       const blob_attr_info *info, int max)
{
	int found = 0;
	blob_attr *pos;

	__blob_for_each_attr(pos, first, rem) {
		// Keeps data[id] inside the table. Callers have already turned away a max of zero or less,
		// which the cast could make huge.
		unsigned int id = blob_id(pos);
		if (id >= unsigned(max) || blob_raw_len(pos) < sizeof(blob_attr))
			continue;
		if (info && !meets_rule(info[id], pos))
			continue;
		// Counts filled slots, not attributes: two valid ones with the same id count once, and the
		// later one stays in the slot.
		if (!data[id])
			found++;
		data[id] = pos;
	}
	return found;
}

} // namespace

// Makes attr the head, so that blob_new appends inside it. The returned cookie is the only record
// of the former head and must reach blob_nest_end.
void *blob_nest_enter(blob_buf *buf, blob_attr *attr)
{
	void *cookie = cookie_of(buf, buf->head);
	buf->head = attr;
	return cookie;
}

void blob_fill_pad(blob_attr *attr)
{
	size_t raw = blob_raw_len(attr);
	memset(reinterpret_cast<char *>(attr) + raw, 0, pad_to_align(raw) - raw);
}

void blob_set_raw_len(blob_attr *attr, unsigned int len)
{
	uint32_t word = be32_to_cpu(attr->id_len) & ~uint32_t(BLOB_ATTR_LEN_MASK);
	attr->id_len = cpu_to_be32(word | (len & BLOB_ATTR_LEN_MASK));
}

// Compares header and payload but not padding. Two null pointers are equal; one null and one
// attribute are not.
bool blob_attr_equal(const blob_attr *a1, const blob_attr *a2)
{
	if (!a1 || !a2)
		return a1 == a2;
	size_t len = blob_raw_len(a1);
	return len == blob_raw_len(a2) && memcmp(a1, a2, len) == 0;
}

bool blob_buf_grow(blob_buf *buf, int required)
{
	if (required < 0 || !buf->grow ||
	    int64_t(buf->buflen) + required > int64_t(BLOB_ATTR_LEN_MASK))
		return false;

	// Kept as an offset because the grow callback may move the memory; -1 stands for no head yet.
	ptrdiff_t head = buf->head ? reinterpret_cast<char *>(buf->head) - base_of(buf) : -1;
	if (!buf->grow(buf, required))
		return false;
	if (head >= 0)
		buf->head = reinterpret_cast<blob_attr *>(base_of(buf) + head);
	return true;
}

// Starts a new root attribute in whatever memory the buffer already has. The struct must be zeroed
// before its first use, since its grow and buf members are read here.
int blob_buf_init(blob_buf *buf, int id)
{
	if (!buf->grow)
		buf->grow = grow_default;
	// Cleared first, so that a failed init leaves no stale root and blob_new refuses to append.
	buf->head = nullptr;
	if (!reserve(buf, sizeof(blob_attr)))
		return -ENOMEM;
	buf->head = static_cast<blob_attr *>(buf->buf);
	write_header(buf->head, id, sizeof(blob_attr));
	return 0;
}

void blob_buf_free(blob_buf *buf)
{
	free(buf->buf);
	*buf = blob_buf{};
}

blob_attr *blob_new(blob_buf *buf, int id, int payload)
{
	if (!buf->head || payload < 0)
		return nullptr;

	size_t raw = sizeof(blob_attr) + size_t(payload);
	// The new attribute goes right behind the head's padded end. After init the head is 4 bytes
	// long; a payload of 5 gives raw length 9, padded to 12, placed at offset 4, and the head
	// becomes 16 long. The offset is taken before reserve, which may move the memory.
	size_t offset = size_t(reinterpret_cast<char *>(blob_next(buf->head)) - base_of(buf));
	if (raw > BLOB_ATTR_LEN_MASK || !reserve(buf, offset + pad_to_align(raw)))
		return nullptr;

	auto *attr = reinterpret_cast<blob_attr *>(base_of(buf) + offset);
	write_header(attr, id, raw);
	// Memory reused after a second init still holds old bytes, so payload and padding are cleared.
	memset(attr->data, 0, pad_to_align(raw) - sizeof(blob_attr));
	blob_set_raw_len(buf->head, unsigned(blob_pad_len(buf->head) + pad_to_align(raw)));
	return attr;
}

blob_attr *blob_put(blob_buf *buf, int id, const void *ptr, unsigned int len)
{
	if (len > BLOB_ATTR_LEN_MASK)
		return nullptr;
	blob_attr *attr = blob_new(buf, id, int(len));
	if (attr && ptr && len)
		memcpy(attr->data, ptr, len);
	return attr;
}

// Here ptr is a complete attribute and len includes its header. The id 0 header written by
// blob_new is overwritten by the copy.
blob_attr *blob_put_raw(blob_buf *buf, const void *ptr, unsigned int len)
{
	if (!ptr || len < sizeof(blob_attr) || len > BLOB_ATTR_LEN_MASK)
		return nullptr;
	blob_attr *attr = blob_new(buf, 0, int(len - sizeof(blob_attr)));
	if (attr)
		memcpy(attr, ptr, len);
	return attr;
}

void *blob_nest_start(blob_buf *buf, int id)
{
	blob_attr *attr = blob_new(buf, id, 0);
	return attr ? blob_nest_enter(buf, attr) : nullptr;
}

void blob_nest_end(blob_buf *buf, void *cookie)
{
	// A failed start returned NULL; its members went to the parent.
	if (!cookie)
		return;
	blob_attr *parent = attr_of(buf, cookie);
	// Only the open nest grew while members were added, so the parent now catches up: a root at 0
	// with a nest at 4 that is 16 long ends at 20. Nests must therefore be closed innermost first.
	const char *end = reinterpret_cast<const char *>(blob_next(buf->head));
	blob_set_raw_len(parent, unsigned(end - reinterpret_cast<const char *>(parent)));
	buf->head = parent;
}

bool blob_check_type(const void *ptr, unsigned int len, int type)
{
	const char *data = static_cast<const char *>(ptr);

	switch (type) {
	case BLOB_ATTR_INT8:
		return len == 1;
	case BLOB_ATTR_INT16:
		return len == 2;
	case BLOB_ATTR_INT32:
		return len == 4;
	case BLOB_ATTR_INT64:
		return len == 8;
	case BLOB_ATTR_DOUBLE:
		return len >= 8;
	case BLOB_ATTR_STRING:
		return len >= 1 && data[len - 1] == '\0';
	default:
		return true;
	}
}

// Bounds the walk by the length in the attribute's own header; use blob_parse_untrusted to hold
// that length to a known size as well. The table is cleared before attr is checked, so a missing
// attribute yields all nulls.
int blob_parse(blob_attr *attr, blob_attr **data, const blob_attr_info *info, int max)
{
	if (max <= 0)
		return 0;
	memset(data, 0, sizeof(*data) * size_t(max));
	if (!attr || blob_raw_len(attr) < sizeof(blob_attr))
		return 0;
	return parse_list(static_cast<blob_attr *>(blob_data(attr)), blob_len(attr), data, info, max);
}

int blob_parse_untrusted(blob_attr *attr, size_t attr_len, blob_attr **data,
			 const blob_attr_info *info, int max)
{
	if (max <= 0)
		return 0;
	memset(data, 0, sizeof(*data) * size_t(max));
	if (!attr || attr_len < sizeof(blob_attr))
		return 0;
	size_t raw = blob_raw_len(attr);
	if (raw < sizeof(blob_attr) || raw > attr_len)
		return 0;
	return parse_list(static_cast<blob_attr *>(blob_data(attr)), blob_len(attr), data, info, max);
}

// Returns a malloc'ed copy that the caller frees. Only the raw length is read from the source; the
// copy's padding is zeroed.
blob_attr *blob_memdup(blob_attr *attr)
{
	size_t pad = blob_pad_len(attr);
	auto *copy = static_cast<blob_attr *>(malloc(pad));
	if (!copy)
		return nullptr;
	memcpy(copy, attr, blob_raw_len(attr));
	blob_fill_pad(copy);
	return copy;
}
