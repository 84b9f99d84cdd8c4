// An object declared in plain C99 with the libubus macros (c_object.c).
#pragma once

#include <libubus.h>

#ifdef __cplusplus
extern "C" {
#endif

extern struct ubus_object c_object;

#ifdef __cplusplus
}
#endif
