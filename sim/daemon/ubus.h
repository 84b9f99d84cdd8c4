// The ubus and blobmsg API, with C linkage whichever headers provide it.
#pragma once

#include "../ubus_build.h"

extern "C" {
#include <libubox/blobmsg.h>
#include <libubox/uloop.h>
#include <libubus.h>
}
