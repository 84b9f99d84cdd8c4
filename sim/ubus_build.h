// What the firmware's ubus is built with but does not install: its default
// socket and its frame bound (the stand-in's header has both).
#pragma once

#ifndef UBUS_DEFAULT_SOCKET
#define UBUS_DEFAULT_SOCKET PELORIX_UBUS_DEFAULT_SOCKET
#endif
#ifndef UBUS_MAX_MSGLEN
#define UBUS_MAX_MSGLEN 1048576
#endif
