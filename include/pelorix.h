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

#define PELORIX_MAC_LEN       6   /* raw MAC bytes, transmission order */
#define PELORIX_MAC_TEXT_SIZE 13  /* 12 hex digits and the NUL */

/* Fixed interface by index: 0 "br0", 1 "br1", 6 "archer", 10 "eth0.1",
 * 11 "eth1", 12 "eth0", 13 "eth1.0", 51 "br10", 55 "br20", else "".
 * Never null; the text belongs to the library. */
PELORIX_API const char *get_eth_name(int index);

/* Writes 12 lower-case hex digits and a NUL (13 bytes); returns 12. */
PELORIX_API int mac_ntop(const unsigned char *mac, char *out);

/* Pairs of hex digits (either case), each optionally followed by one '-'
 * or ':', into at most max bytes. Returns the bytes converted when the text
 * ends after a pair, 0 for an empty text, a trailing separator or a
 * non-hex digit, -1 when more pairs follow max bytes. Bytes converted before
 * a failure stay in out. max must be at least 1. */
PELORIX_API int mac_aton(const char *text, unsigned char *out, int max);

/* Interface queries: each opens its own socket. An interface name longer
 * than 15 characters (IFNAMSIZ - 1) is refused with -1, never cut to
 * another interface's name. */

/* Hardware address of ifname as 12 hex digits, at most size bytes with the
 * NUL. 0, or -1 with out untouched. */
PELORIX_API int dev_mac_fetch(char *out, size_t size, const char *ifname);
/* IPv4 address / netmask as dotted quad, NUL-padded to len and always
 * terminated (pass 32). 0, or -1 with an error line on stderr. */
PELORIX_API int get_ifname_ip(const char *ifname, char *out, size_t len);
PELORIX_API int get_ifname_mask(const char *ifname, char *out, size_t len);
/* The MTU, or -1 with an error line on stderr. */
PELORIX_API int get_ifname_mtu(const char *ifname);

/* a-z to A-Z in place; other bytes unchanged. */
PELORIX_API void str_upper(char *text);

/* Splits a comma-separated text in place (commas become NULs, empty items
 * are skipped) and returns the number of items. Each item read as a decimal
 * number n in 1..max is stored as ids[n - 1] = n; other elements are left
 * alone, so clear ids first. A null ids only counts. */
PELORIX_API int parse_id_string(char *text, uint32_t *ids, int max);

/* Where item occurs as a whole element of the comma-separated list ("3" in
 * "12,3,23", not the "2" inside "12"), or null. */
PELORIX_API char *get_delete_pos(const char *list, const char *item);

/* Low 32 bits of the file's size; 0 when it cannot be examined. */
PELORIX_API uint32_t get_file_size(const char *path);
/* Truncates (creating) the file. 0, or 1 if it cannot be opened. */
PELORIX_API int file_content_clear(const char *path);
/* Appends text and a line end, the whole line cut to 16383 characters.
 * 0; 1 if the file cannot be opened or text is null (nothing written);
 * 2 if the write fails. */
PELORIX_API int add_info_to_file(const char *path, const char *text);

/* There is no configuration store on this router. Arguments are ignored. */
PELORIX_API int envram_get_common(const char *key, char *out, int size); /* 1, out untouched */
PELORIX_API int get_int_envram_value(const char *key);                   /* 1 */
PELORIX_API int envram_set_common(const char *key, const char *value);   /* 0 */
PELORIX_API int apmib_get_common(int id, void *value);                   /* -1 */
PELORIX_API int apmib_set_common(int id, void *value);                   /* -1 */

/* ==== GB2312 and UTF-8 conversion ======================================== */

/*
 * unicode_gb2_tbl: every GB2312 hanzi and the common symbols, each with its
 * code point from the code page 936 mapping, sorted by code point. Codes are
 * row byte (0xA1..0xF7) high, cell byte (0xA1..0xFE) low; host byte order.
 * The reverse table used by gb2312_2_utf8 is generated sorted with it, so no
 * conversion ever sorts and the tables need no lock.
 */
#define GB2312_TABLE_ROWS 6975

typedef struct {
	uint16_t unicode;
	uint16_t gb2312;
} UnicodeGb2Pair;
PELORIX_STATIC_ASSERT(sizeof(UnicodeGb2Pair) == 4, "UnicodeGb2Pair layout");

extern PELORIX_API const UnicodeGb2Pair unicode_gb2_tbl[GB2312_TABLE_ROWS];

/* 0 ASCII only or undecided, 1 GB2312, 2 UTF-8 (judged on the high bytes). */
PELORIX_API int is_cn_encode(const char *text);
/*
 * The converters write no terminator and return no length: zero out first.
 * gb2312_2_utf8 writes at most 3 bytes for every 2 it reads (len * 3 / 2
 * rounded up); it stops at the first GB2312 code the table lacks.
 * utf8_2_gb2312 writes at most len bytes; it stops at a stray continuation
 * byte, at 0xFE/0xFF and at a character cut short by the end of the input.
 * A character the table lacks becomes the full-width question mark 0xA3BF.
 */
PELORIX_API void gb2312_2_utf8(const char *in, int len, char *out);
PELORIX_API void utf8_2_gb2312(const char *in, int len, char *out);
/* Kept for hosts that call it: the reverse table is ready from the start. */
PELORIX_API void init_gb2312_sort_enty(void);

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

/*
 * Each call opens its own datagram socket and closes it before returning.
 * An interface name longer than 15 characters is refused (-1), never cut to
 * another interface's name.
 */

/* 0 when ifname answers SIOCGIWNAME (is a wireless interface), else -1. */
PELORIX_API int wl_ifname_check(const char *ifname);
/*
 * Runs the driver command named cmdname on ifname with buf as its payload
 * (the low 16 bits of len are sent). "scanReq", "scanResult" and
 * "getClientReq" are known without asking the driver; other names are looked
 * up in the driver's private-command table. Returns the data length the
 * driver left (0..65535; 0 is a success), or -1 with a line on stderr.
 */
PELORIX_API int do_rtl_wlioctl_cmd(const char *ifname, const char *cmdname, void *buf, int len);
/* Issues request on ifname with buf as its payload. 0, or -1. */
PELORIX_API int wlioctl_wifi_mib(const char *ifname, uint32_t request, void *buf, int len);

/* ==== WLAN driver: private ioctl runner ================================== */

/*
 * Runs the driver's private command argv[0] on ifname with the text
 * arguments argv[1..argc-1], converted to what the command's descriptor
 * asks for (numbers as "%i", floats with an optional k/M/G, MAC or IPv4
 * addresses; a first argument "[n]" is a sub-command number). The answer
 * goes to out: byte results as raw bytes when mode is 0 (at most outlen,
 * no terminator), everything else as one NUL-terminated text starting at
 * out[0], cut to outlen. out may be null. 0, or -1 with lines on stderr.
 * The driver's answer never exceeds what its descriptor allows, so no
 * descriptor size can overrun the working buffers.
 */
PELORIX_API int iwpriv_set_private(int sock, char *argv[], int argc, const char *ifname,
                                   void *out, int outlen, int mode);
/* "set_mib" with the text "mib=value" (at most 1023 characters). */
PELORIX_API int ioctl_set_mib(const char *ifname, const char *mib, const char *value);
/* "get_mib" with the text mib; the value as iwpriv_set_private writes it. */
PELORIX_API int ioctl_get_mib(const char *ifname, const char *mib, void *out, int outlen,
                              int mode);

/* ==== WLAN driver: site survey and stations ============================== */

#define SITE_SURVEY_MAX 64 /* access points returned by one survey */

typedef struct {
	uint32_t band_width; /* 20, 40 or 80 (MHz) */
	uint32_t channel;
	int32_t signal;      /* dBm */
	char nettype[8];     /* "b", "bgn", "a+n+ac", ... or "unknow" */
	char nctrlsb[8];     /* "higher", "lower", "none"; empty at 80 MHz */
	char security[16];   /* "none", "wep", "psk", "psk2" or "psk psk2" */
	char crypto[16];     /* "tkip", "aes", "tkip+aes" or empty */
	char mac[20];        /* BSSID, 12 lower-case hex digits */
	char encode[32];     /* "gb2312" if the SSID was converted, else "utf8 or other" */
	char ssid[32];       /* UTF-8 when converted, cut at a character boundary */
} SiteSurveyEntry;
PELORIX_STATIC_ASSERT(sizeof(SiteSurveyEntry) == 144, "SiteSurveyEntry layout");
PELORIX_STATIC_ASSERT(offsetof(SiteSurveyEntry, nettype) == 12, "SiteSurveyEntry layout");
PELORIX_STATIC_ASSERT(offsetof(SiteSurveyEntry, mac) == 60, "SiteSurveyEntry layout");
PELORIX_STATIC_ASSERT(offsetof(SiteSurveyEntry, ssid) == 112, "SiteSurveyEntry layout");

typedef struct {
	uint32_t count;            /* at most SITE_SURVEY_MAX */
	SiteSurveyEntry *entries;  /* count entries; the caller frees it with free() */
} SiteSurveyList;
PELORIX_STATIC_ASSERT(offsetof(SiteSurveyList, entries) == sizeof(void *), "SiteSurveyList layout");

/*
 * Surveys ifname (blocks up to 31 s while the driver scans) and fills out
 * with the access points heard, one line each on stdout. Returns the data
 * length of the driver's result (0 or more); -1 if the survey did not finish
 * or the result could not be fetched; the driver's status byte (non-zero) if
 * it refused to start. out is written only on success.
 */
PELORIX_API int do_wl_scan(const char *ifname, SiteSurveyList *out);
/* Stations on SSID index 1..4 (wlan0, wlan0-vap0, wlan1, wlan1-vap0) from
 * the driver's station table; 0 for another index or an unreadable table. */
PELORIX_API int get_wifi_clients_num(int index);

/* ==== Kernel module: netlink handle ====================================== */
/*
 * A raw netlink socket with one transmit and one receive buffer. A message is
 * the netlink header, a block count and tagged blocks packed back to back
 * (no alignment between blocks), zero-filled to a multiple of 4:
 *
 *   0 nlmsg_len  4 nlmsg_type  6 nlmsg_flags (| NLM_F_REQUEST)  8 nlmsg_seq
 *   12 nlmsg_pid  16 u32 block count  20 { u32 tag, data }...  appended data
 *
 * Sequence numbers start at the time in seconds the handle was allocated and
 * grow by one per message sent. A block of n bytes fits while
 * align4(h_tx_len + 4 + n) < h_tx_size, so a 4096-byte handle carries at most
 * 4084 data bytes in one block. Diagnostics go to standard error in red,
 * with the source path, line and operation name.
 *
 * nl_push_msg_blk and nl_append_data treat a missing handle, data or buffer
 * as a programming error: the process ends with an assertion message. These
 * checks stay in release builds.
 *
 * Return values: 0 done, 1 failed (missing handle or buffer, socket, bind,
 * send or receive failure, or a reply that is not for the last message),
 * NL_NO_ROOM when a block or data does not fit (the message is unchanged).
 */
#include <linux/netlink.h>

#define NL_NO_ROOM 8

typedef struct NlHandle {
	int32_t h_fd;                /* -1 while not connected */
	struct sockaddr_nl h_local;  /* bound address: AF_NETLINK, port 0, no groups */
	struct sockaddr_nl h_peer;   /* destination: the kernel */
	uint16_t h_type;             /* nlmsg_type of the next send */
	uint16_t h_flags;            /* extra nlmsg_flags of the next send */
	uint32_t h_seq;              /* sequence number of the next send */
	uint32_t h_expect_seq;       /* sequence number a reply must carry */
	struct nlmsghdr *h_tx_nlh;   /* 16 header bytes + h_tx_size */
	uint32_t h_tx_size;          /* payload capacity, multiple of 4 */
	uint32_t h_tx_len;           /* payload bytes in use, 4 = just the count */
	struct nlmsghdr *h_rx_nlh;   /* 16 header bytes + h_rx_size */
	uint32_t h_rx_size;          /* receive capacity, multiple of 4 */
} NlHandle;

PELORIX_STATIC_ASSERT(sizeof(struct sockaddr_nl) == 12, "netlink address is 12 bytes");
PELORIX_STATIC_ASSERT(sizeof(struct nlmsghdr) == 16, "netlink header is 16 bytes");
PELORIX_STATIC_ASSERT(offsetof(NlHandle, h_local) == 4, "NlHandle.h_local");
PELORIX_STATIC_ASSERT(offsetof(NlHandle, h_peer) == 16, "NlHandle.h_peer");
PELORIX_STATIC_ASSERT(offsetof(NlHandle, h_type) == 28, "NlHandle.h_type");
PELORIX_STATIC_ASSERT(offsetof(NlHandle, h_flags) == 30, "NlHandle.h_flags");
PELORIX_STATIC_ASSERT(offsetof(NlHandle, h_seq) == 32, "NlHandle.h_seq");
PELORIX_STATIC_ASSERT(offsetof(NlHandle, h_expect_seq) == 36, "NlHandle.h_expect_seq");
PELORIX_STATIC_ASSERT(offsetof(NlHandle, h_tx_nlh) == 40, "NlHandle.h_tx_nlh");
PELORIX_STATIC_ASSERT(offsetof(NlHandle, h_tx_size) == 40 + sizeof(void *), "NlHandle.h_tx_size");
PELORIX_STATIC_ASSERT(offsetof(NlHandle, h_tx_len) == 44 + sizeof(void *), "NlHandle.h_tx_len");
PELORIX_STATIC_ASSERT(sizeof(void *) != 4 || sizeof(NlHandle) == 60, "NlHandle is 60 bytes on 32-bit targets");

PELORIX_API NlHandle *nl_alloc_handle(uint32_t tx_size, uint32_t rx_size);
PELORIX_API int nl_free_handle(NlHandle *handle);
PELORIX_API int nl_connect(NlHandle *handle, int32_t protocol);
PELORIX_API void nl_init_msg(NlHandle *handle);
PELORIX_API void nl_set_msg_type(NlHandle *handle, uint16_t type);
PELORIX_API void nl_set_msg_flg(NlHandle *handle, uint16_t flags);
PELORIX_API int nl_push_msg_blk(NlHandle *handle, const void *msg_blk, uint32_t len, uint32_t tag);
PELORIX_API int nl_append_data(NlHandle *handle, const void *data, uint32_t len);
PELORIX_API int nl_send(NlHandle *handle);
PELORIX_API int nl_recv(NlHandle *handle);
PELORIX_API int nl_try_push_and_send(NlHandle *handle, const void *msg_blk, uint32_t len, uint32_t tag);

/* ==== Kernel module: MAC filter ========================================== */
/*
 * The kernel module keeps the MAC filter (on/off, mode, node set). Each
 * operation opens the bandwidth-manager channel (netlink protocol 30) into
 * g_handle, sends one-block messages of type 32, closes it and leaves
 * g_handle empty again. No reply is read.
 *
 *   tag 0 add nodes     6n bytes of MAC addresses
 *   tag 1 delete nodes  6n bytes of MAC addresses
 *   tag 3 clear nodes   u32 0
 *   tag 4 filter        u16 enable (1/0), u16 mode (1 or 2, 0 when off)
 *
 * Results: 0 sent, 1 a send failed, -1 nothing sent (the channel cannot be
 * opened, a mode other than 1 or 2, or a missing address array, which is
 * refused before anything is opened).
 *
 * One message carries at most BM_MAX_NODES addresses. Longer lists are sent
 * as several messages of at most BM_MAX_NODES addresses each, in order, over
 * the same channel; the result is 0 only when every message was sent, and a
 * failed message stops the rest. A count of 0 sends one block without data.
 *
 * bm_nl_push answers NL_NO_ROOM (8) and sends nothing when the data does not
 * fit one block, instead of reporting the empty send as success.
 *
 * The macfilter_* operations are serialised inside the library, so calls from
 * several threads never meet in g_handle. bm_nl_init, bm_nl_push and
 * bm_nl_fini used directly are the caller's to serialise.
 */
#define BM_NL_PROTOCOL 30
#define BM_NL_MSG_TYPE 32
#define BM_MAX_NODES   680

enum {
	BM_TAG_ADD_NODES = 0,
	BM_TAG_DEL_NODES = 1,
	BM_TAG_CLEAR_NODES = 3,
	BM_TAG_FILTER = 4,
};

PELORIX_API extern NlHandle *g_handle;

PELORIX_API int32_t bm_nl_init(void);
PELORIX_API int32_t bm_nl_push(uint32_t type, uint32_t tag, const void *data, uint32_t len);
PELORIX_API void bm_nl_fini(void);

PELORIX_API int32_t macfilter_enable(uint32_t mode);
PELORIX_API int32_t macfilter_disable(void);
PELORIX_API int32_t macfilter_clear_node(void);
/* macs: count addresses of 6 bytes each, back to back. */
PELORIX_API int32_t macfilter_add_nodes(const uint8_t *macs, uint32_t count);
PELORIX_API int32_t macfilter_del_nodes(const uint8_t *macs, uint32_t count);

/* ==== Kernel module: URL redirection ===================================== */

#ifdef __cplusplus
}
#endif

#endif /* PELORIX_H */
