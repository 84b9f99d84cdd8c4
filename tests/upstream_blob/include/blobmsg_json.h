/*
 * The part of libubox's blobmsg_json that its blob/blobmsg test programs
 * use, for building them against compat/ubus. Tests only: the library
 * prints no JSON from blobs.
 */
#ifndef PELORIX_TEST_BLOBMSG_JSON_H
#define PELORIX_TEST_BLOBMSG_JSON_H

#include <stdbool.h>

#include "blobmsg.h"

#ifdef __cplusplus
extern "C" {
#endif

/*
 * The attribute as JSON text (malloc'd): with list, its members inside {}
 * or []; with indent >= 0, one member a line, tabs from that level on.
 */
char *blobmsg_format_json_indent(struct blob_attr *attr, bool list, int indent);

static inline char *blobmsg_format_json(struct blob_attr *attr, bool list)
{
	return blobmsg_format_json_indent(attr, list, -1);
}

/* Adds the members of a JSON object; false if the text is not one. */
bool blobmsg_add_json_from_string(struct blob_buf *buf, const char *str);

#ifdef __cplusplus
}
#endif

#endif /* PELORIX_TEST_BLOBMSG_JSON_H */
