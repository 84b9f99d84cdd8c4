// Untrusted bytes through every blob/blobmsg reader: validation first,
// then everything reachable, as the library and the broker read replies.
#include <libubox/blobmsg.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

const blobmsg_policy rows[] = {
	{"sn", BLOBMSG_TYPE_STRING}, {"x", BLOBMSG_CAST_INT64}, {"t", BLOBMSG_TYPE_TABLE},
	{"a", BLOBMSG_TYPE_ARRAY}, {"", BLOBMSG_TYPE_UNSPEC}, {"d", BLOBMSG_TYPE_DOUBLE},
};
constexpr int n_rows = int(sizeof(rows) / sizeof(rows[0]));

// Reads the same bytes as a table, then as an array, then element by element, descending into
// nested containers.
void read_list(void *data, size_t len, int depth)
{
	blob_attr *tb[n_rows];
	if (blobmsg_parse(rows, n_rows, tb, data, unsigned(len)) == 0) {
		for (blob_attr *a : tb)
			if (a && blobmsg_type(a) == BLOBMSG_TYPE_STRING)
				(void) strlen(blobmsg_get_string(a));
	}
	blobmsg_parse_array(rows, n_rows, tb, data, unsigned(len));

	blob_attr *pos;
	size_t rem = len;
	__blob_for_each_attr(pos, data, rem) {
		// The length check comes before the type and data of an element are used.
		if (!blobmsg_check_attr_len(pos, false, rem))
			continue;
		int type = blobmsg_type(pos);
		// The limit bounds recursion on deeply nested input: depth runs from 0 to 16, so 17 levels
		// at most.
		if ((type == BLOBMSG_TYPE_TABLE || type == BLOBMSG_TYPE_ARRAY) && depth < 16 &&
		    blobmsg_check_array(pos, BLOBMSG_TYPE_UNSPEC) >= 0)
			read_list(blobmsg_data(pos), blobmsg_data_len(pos), depth + 1);
	}
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	// A heap copy of exactly size bytes, so a memory checker can notice reads past its end.
	std::vector<uint8_t> copy(data, data + size);
	void *p = copy.empty() ? nullptr : copy.data();
	read_list(p, size, 0);

	blob_attr *tb[16];
	if (size)
		blob_parse_untrusted(static_cast<blob_attr *>(p), size, tb, nullptr, 16);
	return 0;
}
