/* Builds a reply the way a C caller would: the headers must be plain C99. */
#include <libubox/blobmsg.h>

#include "c_builder.h"

int c_build_devinfo_reply(struct blob_buf *b)
{
	void *table;

	if (blob_buf_init(b, 0) != 0)
		return -1;
	table = blobmsg_open_table(b, "dralod.devinfo");
	if (!table)
		return -1;
	if (blobmsg_add_string(b, "sn", "SN12345") || blobmsg_add_string(b, "mac", "00:1a:2b:3c:4d:5e") ||
	    blobmsg_add_u32(b, "x", 5))
		return -1;
	blobmsg_close_table(b, table);
	return 0;
}

int c_sum_u32_members(struct blob_attr *table)
{
	struct blob_attr *cur;
	size_t rem;
	int sum = 0;

	blobmsg_for_each_attr(cur, table, rem) {
		if (blobmsg_type(cur) == BLOBMSG_TYPE_INT32 && blobmsg_check_attr(cur, true))
			sum += (int) blobmsg_get_u32(cur);
	}
	return sum;
}
