// Shared by the blob and blobmsg builders: nesting cookies.
#pragma once

#include <libubox/blob.h>

// Makes attr (just appended to the current head) the head; returns the
// cookie that blob_nest_end() takes to return to the previous head.
void *blob_nest_enter(blob_buf *buf, blob_attr *attr);
