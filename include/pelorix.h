/*
 * libpelorix: adapts the router to the operator's plug-in platform.
 *
 * Every operation has C linkage and plain C argument types. Records the host
 * reads byte for byte carry static layout checks. Valid C99 and C++.
 */
#ifndef PELORIX_H
#define PELORIX_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define PELORIX_API __attribute__((visibility("default")))
#define PELORIX_PACKED __attribute__((packed))

#ifdef __cplusplus
#define PELORIX_STATIC_ASSERT(cond, what) static_assert(cond, what)
#else
#define PELORIX_STATIC_ASSERT(cond, what) _Static_assert(cond, what)
#endif

/* ---- Status codes ------------------------------------------------------
 * Almost every operation returns one of these as an unsigned 16-bit value.
 */
typedef uint16_t pelorix_status;

#define PELORIX_OK          0     /* success */
#define PELORIX_FAIL        1     /* null argument, request not run, system failure */
#define PELORIX_RANGE       2     /* value out of range, or not supported */
#define PELORIX_BAD_INDEX   3     /* invalid SSID/WAN index or missing record */
#define PELORIX_NOT_FOUND   4     /* null argument or unknown device (devices family) */
#define PELORIX_REFUSED     5     /* empty name, forbidden account, bad switch */
#define PELORIX_SYS_ERROR   65535 /* failed system facility in a few getters */

/* ---- libubox / libubus types named below -------------------------------- */
struct blob_attr;
struct blob_buf;
struct ubus_context;
struct ubus_request;

/* Same shape as libubus' ubus_data_handler_t. */
typedef void (*pelorix_data_handler)(struct ubus_request *req, int type,
                                     struct blob_attr *msg);

/* ==== Logging and shell helpers ========================================== */

/* ==== Network and text helpers =========================================== */

/* ==== GB2312 and UTF-8 conversion ======================================== */

/* ==== Daemon bridge: request frame ======================================= */

/* ==== Daemon bridge: record replies ====================================== */

/* ==== Daemon bridge: list replies ======================================== */

/* ==== Identity, status and lifecycle ===================================== */

/* ==== LAN and WAN ======================================================== */

/* ==== Wi-Fi settings ===================================================== */

/* ==== Attached devices and access control ================================ */

/* ==== Per-device bandwidth and full-load mode ============================ */

/* ==== Service accounts and switches ====================================== */

/* ==== Maintenance ======================================================== */

/* ==== Neighbour access points ============================================ */

/* ==== WLAN driver: ioctl helpers ========================================= */

/* ==== WLAN driver: private ioctl runner ================================== */

/* ==== WLAN driver: site survey and stations ============================== */

/* ==== Kernel module: netlink handle ====================================== */

/* ==== Kernel module: MAC filter ========================================== */

/* ==== Kernel module: URL redirection ===================================== */

#ifdef __cplusplus
}
#endif

#endif /* PELORIX_H */
