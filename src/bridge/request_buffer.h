// The thread's request buffer (get_vorna_buf) after a request.
#pragma once

#include "pelorix.h"

extern "C" {
#include <libubox/blob.h>
}

// Once the thread's spares are gone, its buffer lasts one request: freed
// here, after each.
void after_request_buffer();
