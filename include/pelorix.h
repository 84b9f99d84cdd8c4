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

/* ---- Status codes ------------------------------------------------------ */
/* Almost every operation returns one of these as an unsigned 16-bit value. */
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
/*
 * Two kinds of diagnostics. log_msg() writes to standard output (after what
 * stdio still holds, so lines keep their call order) and, after
 * log_init(), to the file "/var/log_file_<name>", which is truncated once it
 * grows past 0x20000 bytes (checked after more than 1000 messages). Levels
 * run 0 (errors) to 3; a message is emitted when its level is at or below
 * the configured one (3 by default). Nothing is added to the text: put "\n"
 * in the format where a line should end.
 *
 * log_init() and log_close() also take log_mutex, so they are safe against
 * concurrent log_msg() calls; the host still calls them once each.
 */
#include <pthread.h>

#define PELORIX_LOG_PATH_PREFIX "/var/log_file_"
#define PELORIX_LOG_LEVEL_MAX   3

/* Serialises log_msg(), log_init() and log_close(). */
PELORIX_API extern pthread_mutex_t log_mutex;

/* 0 when the log file is open, -1 when opening it failed (or name is null).
 * A name holding a '/' is refused like a file that cannot be opened, so the
 * log never lands outside /var. A level above 3 leaves the configured level
 * unchanged. */
PELORIX_API int log_init(const char *name, uint32_t level);
/* Always 0. Messages longer than 4095 bytes are cut. */
PELORIX_API int log_msg(int32_t level, const char *format, ...)
	__attribute__((format(printf, 2, 3)));
/* The result of closing the file, or the descriptor value (-1) when none is open. */
PELORIX_API int log_close(void);
/* Hex dump at level 2, 16 bytes a line, between "Begin" and "END" frame lines. */
PELORIX_API int print_package(const uint8_t *data, int32_t length);

/* Formats a command (cut to 1023 bytes), traces it and runs it with system();
 * returns system()'s status. The text goes to the shell unchanged: quote
 * anything that came from outside before formatting it in. */
PELORIX_API int do_system(const char *format, ...)
	__attribute__((format(printf, 1, 2)));
/* Runs command, reads the first line of its output into buffer (when not
 * null; the buffer is not cleared first), with strip non-zero turns line
 * feeds into NULs. 1 when the command could not be started, else its exit
 * status (0..255). */
PELORIX_API int shell_popen(const char *command, char *buffer, int32_t size,
                            uint32_t strip);
/* Single-instance lock on "/var/run/<basename>.pid": 0 when this process
 * holds it (kept for the life of the process), 1 when another process does.
 * Ends the process with status 1 when the file cannot be opened or locked.
 * It is a record lock: closing any descriptor of that file in this process
 * (reading the pid file, say) releases it. */
PELORIX_API int already_running(const char *name);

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
 * a failure stay in out. A max below 1 gives -1 with nothing written. */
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
 * "12,3,23", not the "2" inside "12"), or null. An empty item finds the
 * first empty element. */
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
PELORIX_STATIC_ASSERT(offsetof(UnicodeGb2Pair, gb2312) == 2, "UnicodeGb2Pair layout");

extern PELORIX_API const UnicodeGb2Pair unicode_gb2_tbl[GB2312_TABLE_ROWS];

/* 0 ASCII only or undecided, 1 GB2312, 2 UTF-8 (judged on the high bytes). */
PELORIX_API int is_cn_encode(const char *text);
/*
 * The converters write no terminator and return no length: zero out first.
 * gb2312_2_utf8 writes at most 3 bytes for every 2 it reads (len * 3 / 2
 * rounded up); it stops at the first GB2312 code the table lacks.
 * utf8_2_gb2312 writes at most len bytes; it stops at a stray continuation
 * byte, at 0xFE/0xFF and at a character cut short by the end of the input.
 * Two-byte characters the table has (the pinyin vowels, ...) and U+00D7 are
 * converted, other two-byte sequences copied unchanged; a longer character
 * the table lacks becomes the full-width question mark 0xA3BF.
 */
PELORIX_API void gb2312_2_utf8(const char *in, int len, char *out);
PELORIX_API void utf8_2_gb2312(const char *in, int len, char *out);
/* Kept for hosts that call it: the reverse table is ready from the start. */
PELORIX_API void init_gb2312_sort_enty(void);

/* ==== Daemon bridge: request frame ======================================= */
/*
 * One synchronous ubus request to the management daemon. Reading:
 *
 *	UbusRequest req = {0};
 *	DevInfoReply info = {0};
 *	req.obj_name = get_vorna_string(PELORIX_OBJ_DEVINFO);
 *	req.method = "get";
 *	req.handler = receive_devinfo_message;
 *	status = start_ubus_cmd(NULL, &req, &info);
 *
 * Writing: blob_buf_init(get_vorna_buf(), 0), add the fields with
 * blobmsg_add_string()/blobmsg_add_u32(), set msg to the buffer's head and
 * call start_ubus_cmd(NULL, &req, NULL).
 *
 * Threads: the request buffer returned by get_vorna_buf() belongs to the
 * calling thread (it is freed when that thread ends), so threads that build
 * messages at the same time never see each other's fields and no lock is
 * held across the 15 s wait. Build and send a message on the same thread.
 */

/* The request, filled by the caller (zero it first). */
typedef struct UbusRequest {
	const char *obj_name;         /* daemon object, e.g. "dralod.devinfo" */
	const char *method;           /* "get", "list", "set", ... */
	struct blob_attr *msg;        /* message head, or null for none */
	pelorix_data_handler handler; /* reply parser, or null */
} UbusRequest;

/* Handed to the reply handler as the libubus request's priv pointer for the
 * duration of the invoke. */
typedef struct ReplyContext {
	UbusRequest *request;
	void *dest;                   /* reply record, list head, or null */
} ReplyContext;

PELORIX_STATIC_ASSERT(sizeof(UbusRequest) == 4 * sizeof(void *) &&
                      offsetof(UbusRequest, handler) == 3 * sizeof(void *), "UbusRequest layout");
PELORIX_STATIC_ASSERT(sizeof(ReplyContext) == 2 * sizeof(void *) &&
                      offsetof(ReplyContext, dest) == sizeof(void *), "ReplyContext layout");

/* Rows of the daemon object table (get_vorna_string). */
enum pelorix_object {
	PELORIX_OBJ_NONE = 0,         /* "" */
	PELORIX_OBJ_DRALOD,           /* "dralod" */
	PELORIX_OBJ_DEVINFO,          /* "dralod.devinfo" */
	PELORIX_OBJ_LANINFO,          /* "dralod.laninfo" */
	PELORIX_OBJ_LANINFO_IDX,      /* "dralod.laninfo.%d" */
	PELORIX_OBJ_WANINFO,          /* "dralod.waninfo" */
	PELORIX_OBJ_WIFI1_AP,         /* "dralod.wifi.1.ap" */
	PELORIX_OBJ_WIFI2_AP,         /* "dralod.wifi.2.ap" */
	PELORIX_OBJ_LEDSWITCH,        /* "dralod.ledswitch" */
	PELORIX_OBJ_SAMBA,            /* "dralod.usb.samba" */
	PELORIX_OBJ_WIFI,             /* "dralod.wifi" */
	PELORIX_OBJ_WIFI1_AP1,        /* "dralod.wifi.1.ap.1" */
	PELORIX_OBJ_WIFI2_AP1,        /* "dralod.wifi.2.ap.1" */
	PELORIX_OBJ_WIFI1_AP4,        /* "dralod.wifi.1.ap.4" */
	PELORIX_OBJ_WIFI2_AP4,        /* "dralod.wifi.2.ap.4" */
	PELORIX_OBJ_WIFI1,            /* "dralod.wifi.1" */
	PELORIX_OBJ_WIFI2,            /* "dralod.wifi.2" */
	PELORIX_OBJ_BLACKLIST,        /* "dralod.wifi.blacklist" */
	PELORIX_OBJ_NEIGHBOURINFO,    /* "dralod.neighbourinfo" */
	PELORIX_OBJ_VORNA_MF,         /* "dralod.vorna.mf" */
	PELORIX_OBJ_COUNT
};

/* Room get_vorna_string_with_idx() needs for any row and any value. */
#define PELORIX_OBJ_NAME_SIZE 32
/* Time-out of every daemon request, in milliseconds. */
#define PELORIX_UBUS_TIMEOUT_MS 15000
/* Environment variable naming the broker's socket for requests whose path is
 * null; unset or empty selects the default ubus socket. */
#define PELORIX_UBUS_SOCKET_ENV "PELORIX_UBUS_SOCKET"

/* 0 once the method has been invoked (the reply may still have been lost or
 * late: callers zero dest first), 1 on any failure before that. path null
 * selects the socket named by PELORIX_UBUS_SOCKET, else the default one. */
PELORIX_API uint32_t start_ubus_cmd(const char *path, UbusRequest *request,
                                    void *dest);
/* 1 if any of the first count pointer arguments is null, else 0. */
PELORIX_API int check_parameter(int32_t count, ...);
/* Logs "get ubus id error" at level 0; always 0. */
PELORIX_API int printf_parameter_error(void);
/* The calling thread's request buffer. */
PELORIX_API struct blob_buf *get_vorna_buf(void);
/* The row's object name, or null for an index above 19. */
PELORIX_API const char *get_vorna_string(uint32_t index);
/* Writes the row's name, its "%d" filled with value, into dest (at least
 * PELORIX_OBJ_NAME_SIZE bytes): 0, or -1 with dest untouched. */
PELORIX_API int get_vorna_string_with_idx(uint32_t index, int32_t value,
                                          char *dest);

/* ==== Daemon bridge: record replies ====================================== */
/*
 * Each handler parses the table named after the request's object (devtype:
 * the reply's top level) into one record. Every field is written: a missing
 * or wrongly typed reply field gives its default (texts empty, integers 0
 * unless noted). Texts hold at most width - 1 bytes and are NUL-padded.
 */

typedef struct DevInfoReply {
	char mac[32];
	char vendor[16];
	char model[8];
	char swversion[32];
	char hdversion[32];
	char description[32];
	char sn[32];
	char yvni[32];
	char workmode[8];
} DevInfoReply;

typedef struct WanInfoReply {
	int32_t onlinetime;
	char ipaddr[32];
	char subnetmask[32];
	char gateway[32];
	char dns1[32];
	char dns2[32];
	char status[8];
	char ipaddr6[64];
	char prefix6[64];
	char prefixlen6[64];
	char gateway6[64];
	char dns61[64];
	char dns62[64];
	char status6[8];
	char bytessent[32];
	char bytesreceived[32];
	char networktype[8];
	char pppoename[16];
	char pppoepwd[16];
} WanInfoReply;

/* channel and currentchannel both come from "currentchannel". */
typedef struct WifiReply {
	int32_t channel;              /* default 1 */
	char txpower[8];
	int32_t currentchannel;       /* default 1 */
	int32_t bandwidth;            /* default 1 */
	char enable[8];
	char load[8];
	char mode[16];
} WifiReply;

typedef struct WifiStatusReply {
	char wifiswitch[8];
	char wpsswitch[8];
	char mirvosync[8];
} WifiStatusReply;

typedef struct WifiApIndexReply {
	int32_t hide;
	char enable[8];
	char ssid[32];
	char auth[16];
	char key[64];
	char encrypt[16];
	char bssid[32];
} WifiApIndexReply;

typedef struct DiagnosticsReply {
	int32_t cpuusage;
	int32_t memusage;
} DiagnosticsReply;

typedef struct LedStatusReply {
	char status[8];
} LedStatusReply;

typedef struct SambaReply {
	int32_t enable;
	int32_t anonymous;
	char path[64];
	char username[16];
	char password[16];
} SambaReply;

typedef struct ProtocolSwitchReply {
	int32_t ftpenable;
	int32_t telnetenable;
} ProtocolSwitchReply;

typedef struct ProtocolAccountReply {
	char ftp_user[64];
	char telnet_user[64];
	char ftp_password[64];
	char telnet_password[64];
} ProtocolAccountReply;

typedef struct WanCfgReply {
	char server_name[64];
	char ac_name[64];
	int32_t nat;
	int32_t mtu;
	int32_t connect_type;
} WanCfgReply;

/* Read from the reply's top level, not from the object's table. */
typedef struct DevTypeReply {
	int32_t protocol;             /* default 0 */
	int32_t os_type;              /* default 2 */
	int32_t devtype;              /* default 7 */
} DevTypeReply;

typedef struct DevNumReply {
	int32_t wired;                /* "wired" */
	int32_t wifi_2g;              /* "2.4G" */
	int32_t wifi_5g;              /* "5G" */
} DevNumReply;

PELORIX_STATIC_ASSERT(sizeof(DevInfoReply) == 224, "DevInfoReply layout");
PELORIX_STATIC_ASSERT(offsetof(DevInfoReply, sn) == 152, "DevInfoReply layout");
PELORIX_STATIC_ASSERT(sizeof(WanInfoReply) == 668, "WanInfoReply layout");
PELORIX_STATIC_ASSERT(offsetof(WanInfoReply, ipaddr6) == 172, "WanInfoReply layout");
PELORIX_STATIC_ASSERT(offsetof(WanInfoReply, pppoepwd) == 652, "WanInfoReply layout");
PELORIX_STATIC_ASSERT(sizeof(WifiReply) == 52, "WifiReply layout");
PELORIX_STATIC_ASSERT(offsetof(WifiReply, currentchannel) == 12, "WifiReply layout");
PELORIX_STATIC_ASSERT(sizeof(WifiStatusReply) == 24, "WifiStatusReply layout");
PELORIX_STATIC_ASSERT(sizeof(WifiApIndexReply) == 172, "WifiApIndexReply layout");
PELORIX_STATIC_ASSERT(sizeof(DiagnosticsReply) == 8, "DiagnosticsReply layout");
PELORIX_STATIC_ASSERT(sizeof(LedStatusReply) == 8, "LedStatusReply layout");
PELORIX_STATIC_ASSERT(sizeof(SambaReply) == 104, "SambaReply layout");
PELORIX_STATIC_ASSERT(sizeof(ProtocolSwitchReply) == 8, "ProtocolSwitchReply layout");
PELORIX_STATIC_ASSERT(sizeof(ProtocolAccountReply) == 256, "ProtocolAccountReply layout");
PELORIX_STATIC_ASSERT(offsetof(ProtocolAccountReply, ftp_password) == 128, "ProtocolAccountReply layout");
PELORIX_STATIC_ASSERT(sizeof(WanCfgReply) == 140, "WanCfgReply layout");
PELORIX_STATIC_ASSERT(sizeof(DevTypeReply) == 12, "DevTypeReply layout");
PELORIX_STATIC_ASSERT(sizeof(DevNumReply) == 12, "DevNumReply layout");

PELORIX_API void receive_devinfo_message(struct ubus_request *req, int type, struct blob_attr *msg);
PELORIX_API void receive_waninfo_message(struct ubus_request *req, int type, struct blob_attr *msg);
PELORIX_API void receive_wifi_message(struct ubus_request *req, int type, struct blob_attr *msg);
PELORIX_API void receive_wifi_status_message(struct ubus_request *req, int type, struct blob_attr *msg);
PELORIX_API void receive_wifi_ap_index_message(struct ubus_request *req, int type, struct blob_attr *msg);
PELORIX_API void receive_diagnostics_message(struct ubus_request *req, int type, struct blob_attr *msg);
PELORIX_API void receive_ledstatus_message(struct ubus_request *req, int type, struct blob_attr *msg);
PELORIX_API void receive_samba_message(struct ubus_request *req, int type, struct blob_attr *msg);
PELORIX_API void receive_mf_protocol_switch_message(struct ubus_request *req, int type, struct blob_attr *msg);
PELORIX_API void receive_mf_protocol_account_message(struct ubus_request *req, int type, struct blob_attr *msg);
PELORIX_API void receive_mf_wancfg_message(struct ubus_request *req, int type, struct blob_attr *msg);
PELORIX_API void receive_devtype_message(struct ubus_request *req, int type, struct blob_attr *msg);
PELORIX_API void receive_devnum_message(struct ubus_request *req, int type, struct blob_attr *msg);

/* 1 if an argument is null; else 0 with *table set to the message's
 * top-level TABLE named name, or null when there is none. */
PELORIX_API int get_blobmsg_tabe(const char *name, struct blob_attr *msg,
                                 struct blob_attr **table);
/* The attribute's text (valid while the reply is), or fallback when attr is null. */
PELORIX_API const char *get_blobmsg_string(struct blob_attr *attr,
                                           const char *fallback);
/* The attribute's 32-bit value in host order, or fallback when attr is null. */
PELORIX_API int32_t get_blobmsg_int(struct blob_attr *attr, int32_t fallback);

/* ==== Daemon bridge: list replies ======================================== */
/*
 * "list" replies hold an array named after the object, one table per entry.
 * The handlers append heap entries, in reply order, to an intrusive doubly
 * linked list whose head the caller owns:
 *
 *	struct pelorix_list_head head = PELORIX_LIST_HEAD_INIT(head);
 *	start_ubus_cmd(NULL, &req, &head);            handler receive_laninfo_message
 *	for (p = head.next; p != &head; p = p->next) {
 *		LanInfoEntry *e = pelorix_list_entry(p, LanInfoEntry);
 *		...
 *	}
 *	del_all_laninfo_list(&head);                  head is empty again
 *
 * A head left zeroed receives nothing. Neighbour lists stop at 30 entries.
 */

struct pelorix_list_head {
	struct pelorix_list_head *next;
	struct pelorix_list_head *prev;
};

#define PELORIX_LIST_HEAD_INIT(name) { &(name), &(name) }
#define pelorix_list_entry(ptr, type) \
	((type *)((char *)(ptr) - offsetof(type, list)))

static inline void pelorix_list_init(struct pelorix_list_head *head)
{
	head->next = head;
	head->prev = head;
}

static inline int pelorix_list_empty(const struct pelorix_list_head *head)
{
	return head->next == head;
}

/* Most neighbour entries one reply yields. */
#define PELORIX_NEIGHBOUR_MAX 30

typedef struct LanInfoEntry {
	int32_t idx;                  /* names "dralod.laninfo.%d" */
	int32_t connecttype;
	int32_t usbandwidth;
	int32_t dsbandwidth;
	char hostname[64];
	char mac[32];
	int32_t internetaccess;
	int32_t storageaccess;
	char ipaddr[32];
	char model[16];
	char band[8];
	int32_t active;
	int32_t port;
	char uploadspeed[16];
	char downloadspeed[16];
	char packetssent[16];
	char packetsreceived[16];
	int32_t crcerror;
	int32_t negorate;
	char bytessent[16];
	char bytesreceived[16];
	struct pelorix_list_head list;
} LanInfoEntry;

typedef struct WifiApEntry {
	int32_t reserved;             /* always 0 */
	int32_t hide;
	char enable[8];
	char ssid[32];
	char auth[16];
	char key[64];
	struct pelorix_list_head list;
} WifiApEntry;

typedef struct NeighbourEntry {
	int32_t channel;
	int32_t rssi;
	char band[8];
	char ssid[32];
	char bssid[32];
	char networktype[8];
	char standard[32];
	char reserved[32];            /* always empty */
	struct pelorix_list_head list;
} NeighbourEntry;

typedef struct BlacklistEntry {
	int32_t idx;
	char mac[32];
	char name[64];
	struct pelorix_list_head list;
} BlacklistEntry;

#define PELORIX_ALIGN_PTR(n) \
	(((n) + sizeof(void *) - 1) / sizeof(void *) * sizeof(void *))
PELORIX_STATIC_ASSERT(offsetof(LanInfoEntry, list) == 288, "LanInfoEntry layout");
PELORIX_STATIC_ASSERT(offsetof(LanInfoEntry, bytessent) == 256, "LanInfoEntry layout");
PELORIX_STATIC_ASSERT(offsetof(WifiApEntry, list) == 128, "WifiApEntry layout");
PELORIX_STATIC_ASSERT(offsetof(NeighbourEntry, list) == 152, "NeighbourEntry layout");
PELORIX_STATIC_ASSERT(offsetof(BlacklistEntry, list) == PELORIX_ALIGN_PTR(100), "BlacklistEntry layout");

/* The array handed to get_vorna_ubus_array(). */
typedef struct UbusArray {
	struct blob_attr *array;
	int32_t type;                 /* blobmsg type of every element */
} UbusArray;
PELORIX_STATIC_ASSERT(offsetof(UbusArray, type) == sizeof(void *), "UbusArray layout");

/* Turns count element tables into entries appended to dest; 1 when dest
 * is null, else 0. */
typedef int (*pelorix_entry_builder)(void *dest, struct blob_attr **elements,
                                     int count);

PELORIX_API void receive_laninfo_message(struct ubus_request *req, int type, struct blob_attr *msg);
PELORIX_API void receive_wifi_ap_message(struct ubus_request *req, int type, struct blob_attr *msg);
PELORIX_API void receive_neighbourinfo_message(struct ubus_request *req, int type, struct blob_attr *msg);
PELORIX_API void receive_blacklist_message(struct ubus_request *req, int type, struct blob_attr *msg);

/* 1 if an argument is null; else 0 with *array set to the message's
 * top-level ARRAY named name, or null when there is none. */
PELORIX_API int get_blobmsg_array(const char *name, struct blob_attr *msg,
                                  struct blob_attr **array);
/* Checks that every element has the array's element type and hands them
 * to builder; an invalid or mixed array adds nothing. */
PELORIX_API void get_vorna_ubus_array(UbusArray *array, void *dest,
                                      pelorix_entry_builder builder);

/* Free every entry and leave head empty: 1 for a null head, else 0. */
PELORIX_API int del_all_laninfo_list(struct pelorix_list_head *head);
PELORIX_API int del_all_wifi_ap_list(struct pelorix_list_head *head);
PELORIX_API int del_all_neighbourinfo_list(struct pelorix_list_head *head);
PELORIX_API int del_all_blacklist_list(struct pelorix_list_head *head);

/* ==== Identity, status and lifecycle ===================================== */
/*
 * Every operation returns a pelorix_status unless noted; a null output or
 * input pointer gives PELORIX_FAIL with nothing written or sent. The four
 * daemon-backed getters ("dralod.devinfo" "get") return 1 with the buffer
 * untouched when the request fails; a field the daemon did not send is the
 * empty text.
 */

#define PELORIX_VERSION_SIZE       60
#define PELORIX_NAME_SIZE          32       /* get_name's buffer */
#define PELORIX_ROUTE_NAME_SIZE    64
#define PELORIX_ROUTE_NAME_DEFAULT "KV5093"

/* get_router_version: the firmware version with "_cn" appended and the
 * library's build date (SOURCE_DATE_EPOCH pins it for reproducible builds). */
typedef struct RouterVersion {
	char version[PELORIX_VERSION_SIZE];
	uint8_t build_century;        /* 20 for 2021 */
	uint8_t build_year;           /* 21 */
	uint8_t build_month;          /* 1..12, 0 if unknown */
	uint8_t build_day;            /* 1..31 */
} RouterVersion;

typedef struct MemCfg {
	uint32_t size;                /* total RAM in MB (10^6 bytes), truncated */
	char vendor[16];              /* "winbond", NUL-padded */
} MemCfg;

PELORIX_STATIC_ASSERT(sizeof(RouterVersion) == 64, "RouterVersion layout");
PELORIX_STATIC_ASSERT(offsetof(RouterVersion, build_century) == 60, "RouterVersion layout");
PELORIX_STATIC_ASSERT(sizeof(MemCfg) == 20, "MemCfg layout");

/* The router's display name: in memory only, "KV5093" after every load.
 * Read and replace it through get_name/set_name, which serialise access. */
PELORIX_API extern char g_route_name[PELORIX_ROUTE_NAME_SIZE];

PELORIX_API pelorix_status get_router_sn(char *sn);         /* >= 32 bytes */
PELORIX_API pelorix_status get_router_vender(char *vendor); /* >= 16 bytes */
PELORIX_API pelorix_status get_router_model(char *model);   /* >= 8 bytes */
PELORIX_API pelorix_status get_router_mac(unsigned char *mac); /* 6 bytes */
/* Hardware address of "eth0"; 0 even when the query fails (mac untouched). */
PELORIX_API pelorix_status get_router_lan_mac(unsigned char *mac);
/* First line of /etc/zk_version.conf, cut at " --", line end dropped, "_cn"
 * appended (version untouched when the file is missing); always 0. */
PELORIX_API pelorix_status get_router_version(RouterVersion *out);
/* "BCM6755" (>= 8 bytes); always 0. */
PELORIX_API pelorix_status get_cpu_cfg(char *cpu);
/* 0, or PELORIX_SYS_ERROR when sysinfo() fails (out untouched). */
PELORIX_API pelorix_status get_mem_cfg(MemCfg *out);
/* Busy share of the CPU over 100 ms from /proc/stat, 0..100 (0 when it
 * cannot be measured). Blocks the caller for 100 ms. */
PELORIX_API uint16_t get_cpu_use(void);
/* Used share of RAM (buffers and caches count as used), 0..100. */
PELORIX_API uint16_t get_mem_use(void);
/* Seconds since boot, or -1. */
PELORIX_API int64_t get_duration_time(void);
/* Display name into 32 bytes: at most 31 characters, NUL-padded; 0. */
PELORIX_API pelorix_status get_name(char *out);
/* 0, or PELORIX_REFUSED for an empty name (unchanged). Cut to 63 characters. */
PELORIX_API pelorix_status set_name(const char *name);

/* Looks key up in section of /dralo/pelorix/plug.conf. Lines whose first
 * non-blank character is '#' are skipped; a line holding '[' is a section
 * header, and the section is entered when the header contains section
 * anywhere; inside it a line containing key anywhere supplies the text after
 * its first '=' (leading spaces and trailing blanks dropped). A non-empty
 * value is stored as at most max characters plus a NUL (dest needs max + 1
 * bytes); a later match in the same section replaces it. A matching line
 * without '=' or the next header ends the search. 0 once the file was read,
 * key found or not (dest untouched when not); 1 when it is missing. */
PELORIX_API pelorix_status get_plugin_conf(const char *section, const char *key,
                                           char *dest, uint32_t max);
/* Key "PIN" of section "Dev", at most 12 characters (13 bytes); 0. */
PELORIX_API pelorix_status get_router_pin(char *pin);

/* Prints "pelorix_init nothing todo"; returns a non-negative number. There
 * is nothing to set up or tear down: every request opens its own connection. */
PELORIX_API int pelorix_init(void);
PELORIX_API void pelorix_fini(void);

/* Fixed answers; any arguments the host passes are ignored. */
PELORIX_API pelorix_status get_router_is_plug(void);      /* 0 */
PELORIX_API pelorix_status get_router_support_ipv6(void); /* 1 */
PELORIX_API pelorix_status set_mem_config(void);          /* 0 */
PELORIX_API pelorix_status tc_handle(void);               /* 0 */
PELORIX_API pelorix_status tpi_tc_enable(void);           /* 0 */
PELORIX_API pelorix_status tc_rule_handle(void);          /* 0 */

/* ==== LAN and WAN ======================================================== */
/*
 * One WAN connection, index 1, on "eth0.1" (get_eth_name(PELORIX_IF_WAN));
 * three LAN ports: port p (1..3) is port 4 - p in the daemon's device list
 * and interface "eth<4 - p>" (port 1 is eth3). The LAN bridge is "br0".
 * Traffic counters are KiB (bytes >> 10) from /proc/net/dev, all ones when
 * the file cannot be read, 0 when the interface is not listed. Connection
 * counts are lines of /proc/net/ip_conntrack, all ones when unreadable.
 * A null pointer argument gives PELORIX_FAIL with nothing written or sent.
 */

#define PELORIX_IF_LAN 0   /* get_eth_name index of the LAN bridge */
#define PELORIX_IF_WAN 10  /* get_eth_name index of the WAN interface */

/* WanConfig.conn_type */
#define PELORIX_WAN_PPPOE  1
#define PELORIX_WAN_STATIC 2  /* anything but DHCP and PPPoE */
#define PELORIX_WAN_DHCP   3

/* Byte-packed; integers little-endian, addresses in network order. */
typedef struct PELORIX_PACKED LanConfig {
	unsigned char mac[6];         /* 0: as get_router_lan_mac fills it */
	uint32_t ipaddr;              /* 6: of br0, all ones if unknown */
	uint32_t netmask;             /* 10 */
} LanConfig;

typedef struct PELORIX_PACKED WanConfig {
	uint8_t wan_index;            /* 0: 1 */
	uint8_t reserved;             /* 1: 0 */
	uint8_t conn_type;            /* 2: PELORIX_WAN_* from "networktype" */
	uint16_t mtu;                 /* 3: of eth0.1, 65535 if unknown */
	uint8_t flag_on;              /* 5: always 1 */
	uint8_t flag_off;             /* 6: always 0 */
	unsigned char mac[6];         /* 7: the daemon's device MAC */
	char pppoe_user[64];          /* 13: at most 15 characters */
	char pppoe_service[64];       /* 77 */
	char pppoe_ac[64];            /* 141: access-concentrator name */
	uint32_t ipaddr;              /* 205 */
	uint32_t netmask;             /* 209 */
	uint32_t gateway;             /* 213 */
	uint32_t dns1;                /* 217 */
	uint32_t dns2;                /* 221 */
	uint16_t conn_num;            /* 225: low 16 bits of TCP + UDP count */
	uint8_t wan_index_end;        /* 227: 1 */
} WanConfig;

PELORIX_STATIC_ASSERT(sizeof(LanConfig) == 14, "LanConfig layout");
PELORIX_STATIC_ASSERT(offsetof(LanConfig, netmask) == 10, "LanConfig layout");
PELORIX_STATIC_ASSERT(sizeof(WanConfig) == 228, "WanConfig layout");
PELORIX_STATIC_ASSERT(offsetof(WanConfig, mtu) == 3, "WanConfig layout");
PELORIX_STATIC_ASSERT(offsetof(WanConfig, mac) == 7, "WanConfig layout");
PELORIX_STATIC_ASSERT(offsetof(WanConfig, pppoe_user) == 13, "WanConfig layout");
PELORIX_STATIC_ASSERT(offsetof(WanConfig, pppoe_service) == 77, "WanConfig layout");
PELORIX_STATIC_ASSERT(offsetof(WanConfig, pppoe_ac) == 141, "WanConfig layout");
PELORIX_STATIC_ASSERT(offsetof(WanConfig, ipaddr) == 205, "WanConfig layout");
PELORIX_STATIC_ASSERT(offsetof(WanConfig, dns2) == 221, "WanConfig layout");
PELORIX_STATIC_ASSERT(offsetof(WanConfig, conn_num) == 225, "WanConfig layout");
PELORIX_STATIC_ASSERT(offsetof(WanConfig, wan_index_end) == 227, "WanConfig layout");

PELORIX_API uint32_t get_wan_num(void);  /* 1 */
PELORIX_API uint32_t get_lan_num(void);  /* 3 */
/* MAC of eth0, address and netmask of br0; 0. */
PELORIX_API pelorix_status get_lan_cfg(LanConfig *cfg);
/* 1 when the daemon lists an active device on that port whose "band" begins
 * with "wire"; 0 otherwise, also when the request fails. */
PELORIX_API uint8_t get_lan_con_status(int32_t port);
/* Always 1; the argument is ignored. */
PELORIX_API uint8_t get_wan_con_status(uint32_t wan_index);
/* Tracked TCP / UDP connections; 0 for a WAN index other than 1. */
PELORIX_API uint32_t get_wan_tcp_con_num(uint32_t wan_index);
PELORIX_API uint32_t get_wan_udp_con_num(uint32_t wan_index);
/* Three daemon reads ("dralod.waninfo" get, "dralod.vorna.mf" wancfg,
 * "dralod.devinfo" get). PELORIX_BAD_INDEX (record untouched) for an index
 * other than 1; a failed request's status, with only the fields set before
 * it; do not use the record after a non-zero status. */
PELORIX_API pelorix_status get_wan_cfg(WanConfig *cfg, uint32_t wan_index);
/* get_wan_cfg(.., 1) into cfgs[0] and *count = 1, whatever its status. */
PELORIX_API pelorix_status get_wans_cfg(WanConfig *cfgs, uint16_t *count);
/* KiB received on eth0.1; 0 for a WAN index other than 1. */
PELORIX_API uint64_t get_wan_receive_bytes(uint32_t wan_index);
PELORIX_API uint64_t get_flows_up_rate(void);   /* KiB sent on eth0.1 */
PELORIX_API uint64_t get_flows_down_rate(void); /* KiB received on eth0.1 */
/* KiB for a LAN port: direction non-zero = the device's upload (bytes the
 * port received), 0 = its download (bytes sent to the port). */
PELORIX_API uint64_t get_lan_port_flow(int32_t port, uint32_t direction);
PELORIX_API uint64_t get_lan_port_up_flow(int32_t port);
PELORIX_API uint64_t get_lan_port_down_flow(int32_t port);
/* DNS servers of the WAN (network order); an unparsable reply text leaves
 * its output unchanged. */
PELORIX_API pelorix_status get_dns(uint32_t *primary, uint32_t *secondary);
/* Sends "dns1"/"dns2" to "dralod.vorna.mf" "set_wancfg"; 1 without sending
 * when either address is 0.0.0.0. */
PELORIX_API pelorix_status set_dns(uint32_t primary, uint32_t secondary);
/* PPPoE user name and password, 16 bytes each. */
PELORIX_API pelorix_status get_router_pppoe_conf(char *user, char *password);
/* Sends "pppoename"/"pppoepwd" to "dralod.waninfo" "set" unchanged. */
PELORIX_API pelorix_status set_router_pppoe_conf(const char *user, const char *password);
/* Returns its argument; does nothing else. */
PELORIX_API void *getPlWanIfName(void *arg);

/* ==== Wi-Fi settings ===================================================== */
/*
 * Four networks by SSID index: 1 = 2.4 GHz main, 2 = 2.4 GHz guest,
 * 3 = 5 GHz main, 4 = 5 GHz guest. Every setting lives in the management
 * daemon; reads are "get", writes are "set" on its Wi-Fi objects.
 */

/* Security codes (SsidCfg.encrypt) and the daemon's "auth" texts. */
#define PELORIX_ENCRYPT_OPEN        1 /* "open" */
#define PELORIX_ENCRYPT_SHARE       2 /* "share", refused by set_ssid_cfg */
#define PELORIX_ENCRYPT_WPAPSK      3 /* "wpapsk"; "wpa2psk" and "wpapskwpa2psk" read as 3 */
#define PELORIX_ENCRYPT_WPA2PSK     4 /* "wpa2psk", guest networks only */
#define PELORIX_ENCRYPT_WPAPSK_WPA2 5 /* "wpapskwpa2psk", guest networks only */
#define PELORIX_ENCRYPT_UNKNOWN     6 /* any other "auth" text, read only */

/* Transmit power levels accepted on write (SsidCfg.txpower). */
#define PELORIX_TXPOWER_LOW    1
#define PELORIX_TXPOWER_MIDDLE 2
#define PELORIX_TXPOWER_HIGH   3

/*
 * One network. Natural alignment without padding; passed by value to
 * set_ssid_cfg. On write, ssid is cut to 63 and key to 31 characters when
 * the host leaves them unterminated.
 */
typedef struct SsidCfg {
	uint16_t index;    /* SSID index 1..4 */
	char ssid[64];
	char key[32];      /* at most 31 characters */
	uint8_t encrypt;   /* PELORIX_ENCRYPT_* */
	uint8_t bssid[6];
	uint8_t enable;    /* 1 on, 0 off */
	uint16_t band;     /* 0 = 2.4 GHz, 1 = 5 GHz */
	uint16_t txpower;  /* read: dBm; write: PELORIX_TXPOWER_*, other values keep the power */
	uint16_t channel;  /* 0 = automatic */
	uint32_t ipaddr;   /* bridge interface address, network byte order */
	uint32_t netmask;  /* network byte order */
} SsidCfg;

PELORIX_STATIC_ASSERT(offsetof(SsidCfg, ssid) == 2, "SsidCfg.ssid");
PELORIX_STATIC_ASSERT(offsetof(SsidCfg, key) == 66, "SsidCfg.key");
PELORIX_STATIC_ASSERT(offsetof(SsidCfg, encrypt) == 98, "SsidCfg.encrypt");
PELORIX_STATIC_ASSERT(offsetof(SsidCfg, bssid) == 99, "SsidCfg.bssid");
PELORIX_STATIC_ASSERT(offsetof(SsidCfg, enable) == 105, "SsidCfg.enable");
PELORIX_STATIC_ASSERT(offsetof(SsidCfg, band) == 106, "SsidCfg.band");
PELORIX_STATIC_ASSERT(offsetof(SsidCfg, txpower) == 108, "SsidCfg.txpower");
PELORIX_STATIC_ASSERT(offsetof(SsidCfg, channel) == 110, "SsidCfg.channel");
PELORIX_STATIC_ASSERT(offsetof(SsidCfg, ipaddr) == 112, "SsidCfg.ipaddr");
PELORIX_STATIC_ASSERT(offsetof(SsidCfg, netmask) == 116, "SsidCfg.netmask");
PELORIX_STATIC_ASSERT(sizeof(SsidCfg) == 120, "SsidCfg size");

/* One band of get_wlans_cfg: packed, the records only 2-byte aligned. */
typedef struct PELORIX_PACKED WlanBandCfg {
	uint16_t count;    /* always 2 */
	SsidCfg ssid[2];   /* main network, then guest network */
} WlanBandCfg;

PELORIX_STATIC_ASSERT(offsetof(WlanBandCfg, ssid) == 2, "WlanBandCfg.ssid");
PELORIX_STATIC_ASSERT(sizeof(WlanBandCfg) == 242, "WlanBandCfg size");

/* Interface names per band, 2.4 GHz first: "ap_2g", "ap_5g". */
PELORIX_API extern const char *wifi_iface[2];

/* Status 3 for an index outside 1..4 or a null record. */
PELORIX_API pelorix_status get_wlan_cfg(SsidCfg *cfg, uint32_t index);
PELORIX_API pelorix_status get_ssid_cfg(SsidCfg *cfg, uint32_t index);
/* bands: 2 entries, 2.4 GHz first. 0 (1 for a null argument); a failed read
 * leaves a record holding only its index. */
PELORIX_API pelorix_status get_wlans_cfg(WlanBandCfg *bands, uint16_t *count);
/* 1 when an active device is attached on band 1 (2.4 GHz) or 2 (5 GHz). */
PELORIX_API uint8_t get_wifi_module_status(uint32_t band);
PELORIX_API pelorix_status set_wifi_radio_switch(uint32_t on);   /* 2 if above 1 */
PELORIX_API pelorix_status get_wifi_radio_switch(uint8_t *on);
PELORIX_API pelorix_status set_wps_switch(uint32_t on);          /* 5 if above 1 */
PELORIX_API pelorix_status get_wps_switch(uint8_t *on);
PELORIX_API pelorix_status get_ssid_switch(uint32_t index, uint8_t *on);
PELORIX_API pelorix_status set_ssid_switch(uint32_t index, uint32_t enable);
/* Checks index, ssid (1..63 characters), security code and key, channel; then writes. */
PELORIX_API pelorix_status set_ssid_cfg(SsidCfg cfg);
/*
 * Writes a main network, then its radio; the status of the radio write.
 * Both writers give 3 for a null record, as get_wlan_cfg does.
 */
PELORIX_API pelorix_status wifi_master_set(const SsidCfg *cfg, uint32_t index);
PELORIX_API pelorix_status set_ssid_guest_cfg(const SsidCfg *cfg, uint32_t index);
/* 0 valid, -1 invalid, 1 not checked (guest network or bad index). */
PELORIX_API int32_t channel_checking(int32_t channel, uint32_t index);

/* ==== Attached devices and access control ================================ */
/*
 * Devices are named by 6 raw MAC bytes. A daemon MAC text that is empty
 * never matches any address.
 */

#define PELORIX_DEVS_MAX        40 /* records get_devs_cfg may fill */
#define PELORIX_SAVED_DEVS_MAX  64 /* slots of g_save_devs_info */
/*
 * get_dev_black_list writes at most this many 6-byte MACs (384 bytes);
 * entries beyond it are neither written nor counted.
 */
#define PELORIX_BLACKLIST_MAX   64

/* The host's device record: packed, 34 bytes, integers little-endian. */
typedef struct PELORIX_PACKED DevCfgRecord {
	uint8_t mac[6];
	char name[16];            /* NUL-padded; no NUL when 16 characters long */
	uint8_t os_type;          /* low 8 bits of the daemon's os_type */
	uint8_t reserved;
	uint8_t access;           /* access allowed: active, 0 when blacklisted */
	uint8_t wps_switch;       /* 1 unless WPS is "off" */
	uint8_t internet_access;  /* 1 when the daemon's internetaccess is 2 */
	uint8_t storage_access;
	uint16_t devtype;
	uint32_t ipaddr;          /* network byte order */
} DevCfgRecord;

PELORIX_STATIC_ASSERT(offsetof(DevCfgRecord, name) == 6, "DevCfgRecord.name");
PELORIX_STATIC_ASSERT(offsetof(DevCfgRecord, os_type) == 22, "DevCfgRecord.os_type");
PELORIX_STATIC_ASSERT(offsetof(DevCfgRecord, reserved) == 23, "DevCfgRecord.reserved");
PELORIX_STATIC_ASSERT(offsetof(DevCfgRecord, access) == 24, "DevCfgRecord.access");
PELORIX_STATIC_ASSERT(offsetof(DevCfgRecord, wps_switch) == 25, "DevCfgRecord.wps_switch");
PELORIX_STATIC_ASSERT(offsetof(DevCfgRecord, internet_access) == 26, "DevCfgRecord.internet_access");
PELORIX_STATIC_ASSERT(offsetof(DevCfgRecord, storage_access) == 27, "DevCfgRecord.storage_access");
PELORIX_STATIC_ASSERT(offsetof(DevCfgRecord, devtype) == 28, "DevCfgRecord.devtype");
PELORIX_STATIC_ASSERT(offsetof(DevCfgRecord, ipaddr) == 30, "DevCfgRecord.ipaddr");
PELORIX_STATIC_ASSERT(sizeof(DevCfgRecord) == 34, "DevCfgRecord size");

/*
 * Saved device table: a name per device seen by get_devs_cfg, so the host
 * can rename devices. A slot is free while its MAC is all zero. Names longer
 * than 63 characters are cut to 63.
 */
typedef struct SavedDevice {
	uint8_t mac[6];
	char name[64];
} SavedDevice;

PELORIX_STATIC_ASSERT(sizeof(SavedDevice) == 70, "SavedDevice size");

PELORIX_API extern SavedDevice g_save_devs_info[PELORIX_SAVED_DEVS_MAX];

/* 4 when the MAC is not listed, its record could not be filled, or an argument is null. */
PELORIX_API pelorix_status get_dev_cfg(DevCfgRecord *record, const uint8_t *mac);
/* records: room for PELORIX_DEVS_MAX. Active devices only, in list order; 4 for a null argument. */
PELORIX_API pelorix_status get_devs_cfg(DevCfgRecord *records, uint16_t *count);
/* macs: room for PELORIX_BLACKLIST_MAX * 6 bytes. 0; 4 for a null argument. */
PELORIX_API pelorix_status get_dev_black_list(uint8_t *macs, uint16_t *count);
/* Deletes the first entry whose MAC text begins the given text; 0 when none does, 4 for null. */
PELORIX_API pelorix_status del_dev_black_list(const char *mac_text);
/* Non-zero flag: internetaccess 2, else 1. 4 for a null or unlisted MAC. */
PELORIX_API pelorix_status set_dev_internetaccessright(const uint8_t *mac, uint32_t flag);
/* Both: 1 when the first four MAC bytes are zero. */
PELORIX_API pelorix_status set_dev_access_control(DevCfgRecord record);
PELORIX_API pelorix_status set_dev_access_control_x(DevCfgRecord record);
/* The router's own MAC renames the router (g_route_name). 5 for null, 4 when not saved. */
PELORIX_API pelorix_status set_dev_name(const uint8_t *mac, const char *name);
/* out: 64 bytes. 65535 for a null argument, 4 when unknown (out untouched). */
PELORIX_API pelorix_status get_dev_name(const uint8_t *mac, char *out);
PELORIX_API pelorix_status set_dev_access(void); /* does nothing, 0 */
/* 0, or -1 when the table is full or an argument is null. */
PELORIX_API int32_t add_dev_in_list(const uint8_t *mac, const char *name);
PELORIX_API int32_t check_mac_in_list(const uint8_t *mac);
/* Saves a device seen for the first time; -1 for a null argument. */
PELORIX_API int32_t updata_dev_info(const uint8_t *mac, const char *name);
PELORIX_API int32_t dev_in_black_list(const uint8_t *mac);

/* ==== Per-device bandwidth and full-load mode ============================ */
/*
 * Host bandwidth units are one eighth of the daemon's. Full-load mode
 * suspends every per-device limit and keeps a copy in g_devs_bandwidth_info.
 */

#define PELORIX_LIMIT_ROWS 64

#define PELORIX_SPEED_LINK_RATE  0 /* negotiated rate / 1024 */
#define PELORIX_SPEED_RX_ERRORS  1 /* receive error rate, percent */
#define PELORIX_SPEED_TX_ERRORS  2 /* send error rate, percent */

/* One saved limit, daemon units. In use while mac is not empty. */
typedef struct LimitRow {
	char mac[32];          /* the daemon's MAC text */
	int32_t usbandwidth;
	int32_t dsbandwidth;
} LimitRow;

PELORIX_STATIC_ASSERT(sizeof(LimitRow) == 40, "LimitRow size");

/* 1: limits in force; 0: full-load mode. */
PELORIX_API extern int32_t g_devs_bandwidth_enable;
PELORIX_API extern LimitRow g_devs_bandwidth_info[PELORIX_LIMIT_ROWS];

/* Current speed / 8, sign kept; 0 when not listed or mac is null. */
PELORIX_API int64_t get_dev_us_bw(const uint8_t *mac);
PELORIX_API int64_t get_dev_ds_bw(const uint8_t *mac);
/* Limit widened with its sign, shifted right by 3; 0 when not listed or mac is null. */
PELORIX_API uint64_t get_dev_us_max_bw(const uint8_t *mac);
PELORIX_API uint64_t get_dev_ds_max_bw(const uint8_t *mac);
/* Sends limit * 8 (low 32 bits). 1 null or unlisted MAC, 2 in full-load mode. */
PELORIX_API pelorix_status set_dev_us_max_bw(const uint8_t *mac, uint64_t limit);
PELORIX_API pelorix_status set_dev_ds_max_bw(const uint8_t *mac, uint64_t limit);
/*
 * kind PELORIX_SPEED_*, for an active device; 0 otherwise. Error rates at
 * or beyond 65535 percent (a packet count of 0 included) read as 65535.
 */
PELORIX_API uint16_t get_dev_speed(const uint8_t *mac, uint32_t kind);
/*
 * state 0 enters full-load mode, 1 restores the limits; 2 for other states.
 * The status of the last "set" sent, 4 when none was sent. Only 64 limits
 * can be saved: a device beyond them keeps its limit in full-load mode.
 */
PELORIX_API pelorix_status set_full_load_enable(int32_t ignored, uint32_t state);

/* ==== Service accounts and switches ====================================== */

/*
 * The user name the FTP and Telnet accounts may not take. Read afresh at
 * every call; the name is compared over its 16 bytes, NUL or not.
 */
typedef struct ForbiddenUser {
	uint8_t check;        /* non-zero: the name is refused */
	uint8_t reserved[2];  /* not consulted */
	char name[16];        /* NUL-padded */
} ForbiddenUser;

PELORIX_STATIC_ASSERT(sizeof(ForbiddenUser) == 19, "ForbiddenUser size");

PELORIX_API extern ForbiddenUser forbidden_set_user;

/* Setters: 1 for a null text; user names 5 when forbidden. */
PELORIX_API pelorix_status set_ftp_user(const char *user);
PELORIX_API pelorix_status set_ftp_password(const char *password);
PELORIX_API pelorix_status set_telnet_user(const char *user);
PELORIX_API pelorix_status set_telnet_password(const char *password);
PELORIX_API pelorix_status set_samba_user(const char *user);
PELORIX_API pelorix_status set_samba_password(const char *password);
PELORIX_API pelorix_status set_telnetenable_switch(uint32_t on); /* 5 if above 1 */
PELORIX_API pelorix_status set_sambaenable_switch(uint32_t on);  /* 5 if above 1 */
PELORIX_API pelorix_status set_led_switch(uint32_t on);          /* 2 if above 1 */
PELORIX_API pelorix_status set_ftp_switch(uint32_t on);          /* not supported: 2 */

/* Getters leave the output as it was on failure; 1 for a null output. */
PELORIX_API pelorix_status get_ftp_switch(uint8_t *on);
PELORIX_API pelorix_status get_telnetenable_switch(uint8_t *on);
PELORIX_API pelorix_status get_sambaenable_switch(uint8_t *on);
PELORIX_API pelorix_status get_led_switch(uint8_t *on);
PELORIX_API pelorix_status get_telnet_user(char *out);      /* 64 bytes */
PELORIX_API pelorix_status get_telnet_password(char *out);  /* 64 bytes */
PELORIX_API pelorix_status get_samba_user(char *out);       /* 16 bytes */
PELORIX_API pelorix_status get_samba_password(char *out);   /* 16 bytes */
PELORIX_API pelorix_status get_ftp_user(char *out);         /* not readable: 1, out untouched */
PELORIX_API pelorix_status get_ftp_password(char *out);     /* not readable: 1, out untouched */

/* ==== Maintenance ======================================================== */
/*
 * The clock, a delayed reboot, firmware upgrade and a download test.
 *
 * restart() installs its own SIGALRM handler in the host process (replacing
 * the host's) and arms the process alarm for one second, replacing any alarm
 * pending; when it fires the handler prints one line, syncs the file systems
 * and reboots, falling back after 2 s to the reboot system call. Nothing
 * cancels it. Returns the seconds that were left on an earlier alarm.
 */

/* Where set_http_test_url() downloads to; removed again before it returns. */
#define PELORIX_HTTP_TEST_FILE "/tmp/pelorix_http_test_file"

/* Sets the clock to ms milliseconds since 1970-01-01 UTC (no time zone).
 * A time time_t cannot hold (past 2038 where it has 32 bits) leaves the
 * clock alone instead of wrapping it into the past. 0 when the clock was
 * set; 1 when it was refused (no privilege) or out of reach, so the host
 * is not told a clock change happened that did not. */
PELORIX_API int32_t sync_time(uint64_t ms);
PELORIX_API uint32_t restart(void);
/* Asks the daemon ("dralod.vorna.mf" "upgrade") to fetch and install the
 * firmware at url: "downurl" = url, "isreboot" = "0", both strings. 1 for a
 * null url (nothing sent), else the request's status. */
PELORIX_API pelorix_status update_rom_version(const char *url);
/*
 * Downloads url with wget to PELORIX_HTTP_TEST_FILE and removes the file:
 * 0 when the download succeeded, 1 otherwise (null url, wget missing or
 * failing). The address goes to wget as exactly one argument after "--",
 * with no shell between, so no character in it can add a command or an
 * option. The command is traced in its shell form,
 *	"[ DEBUG ][ do_system:33 ] cmd : wget -O <file> -- '<url>'"
 * and an address whose command would pass do_system's 1023 characters is
 * refused (1, an error line, nothing run) rather than cut. Success needs
 * both wget's exit status 0 and the file: wget leaves an empty file behind
 * on a failed request, and such a file is removed before 1 is returned.
 */
PELORIX_API int set_http_test_url(const char *url);

/* ==== Neighbour access points ============================================ */
/*
 * get_adj_wifi_devs() fills the caller's 30 zero-filled records: 0-14 the
 * strongest 2.4 GHz neighbours, 15-29 the strongest of the other band, each
 * part strongest first (smallest |rssi|). The daemon lists 2.4 GHz
 * neighbours first; the 2.4 GHz part ends at the first neighbour whose band
 * is not exactly "2.4G", and that one and every later one count for the
 * other band. Of each part the first 128 neighbours are considered; a
 * neighbour with rssi 0 (or none) is an empty entry and ends its part.
 * Record i is swapped in turn with every later neighbour strictly stronger
 * than it, so equal signals have no fixed order: 40, 40, 30 gives 30, the
 * second 40, the first 40; 40, 40 stays as listed. Records past those
 * written stay as the caller left them; ssid gets at most 63 characters and
 * its last byte is never written; bssid is the daemon's "aa:bb:cc:dd:ee:ff"
 * in 6 bytes. *count becomes 15 plus the records written for the other band
 * (15..30), whatever was written for 2.4 GHz.
 *
 * The daemon's list is read with one request ("dralod.neighbourinfo" "get")
 * through the bridge: no shell, no answer file, so concurrent calls do not
 * disturb each other. Returns 0; 1 (count and records untouched) for a null
 * argument or when the request could not be made (no ubus, or the daemon's
 * object is not registered). A daemon that answers nothing gives count 15
 * and status 0.
 */
#define PELORIX_ADJ_WIFI_MAX      30  /* records the caller supplies */
#define PELORIX_ADJ_WIFI_PER_BAND 15

typedef struct PELORIX_PACKED AdjWifiDev {
	char ssid[64];
	uint32_t signal;              /* |rssi| in dBm: smaller is stronger */
	uint8_t bssid[PELORIX_MAC_LEN];
} AdjWifiDev;
PELORIX_STATIC_ASSERT(sizeof(AdjWifiDev) == 74, "AdjWifiDev layout");
PELORIX_STATIC_ASSERT(offsetof(AdjWifiDev, signal) == 64, "AdjWifiDev layout");
PELORIX_STATIC_ASSERT(offsetof(AdjWifiDev, bssid) == 68, "AdjWifiDev layout");

PELORIX_API int32_t get_adj_wifi_devs(AdjWifiDev *devs, uint16_t *count);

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
PELORIX_STATIC_ASSERT(offsetof(NlHandle, h_rx_nlh) == 48 + sizeof(void *), "NlHandle.h_rx_nlh");
PELORIX_STATIC_ASSERT(offsetof(NlHandle, h_rx_size) == 48 + 2 * sizeof(void *), "NlHandle.h_rx_size");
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
/*
 * set_redirection hands the kernel module one RedirectionMsg over netlink
 * protocol 17 (message type 1). The first call of the process loads the
 * module with "insmod /usr/lib/modules/pelorix_kernel/pelorix_kernel.ko"
 * (a fixed command: no caller text reaches the shell); later calls do not,
 * whether the load worked or not. A URL that is not empty and starts with
 * neither "http://" nor "https://" (case-sensitive) gets "http://" in front;
 * the result is cut to 255 characters. An empty URL sends enable 0, which
 * turns the redirection off.
 *
 * set_redirection returns 0 once the message was sent, and 1 when the
 * socket or the send failed (reported on standard error too), so the host
 * learns that the redirection did not change. A missing (NULL) URL is
 * refused with 1: nothing is loaded or sent, and the redirection stays as it
 * was; pass "" to turn it off.
 *
 * send_msg_to_kernel frames a payload of at most SEND_MSG_MAX_PAYLOAD bytes
 * (header, payload, 16 zero bytes, fill to 4) and sends it once on a fresh,
 * unbound socket: 0 sent, 1 failed or a payload too long or missing.
 *
 * redirection_reload re-applies the stored setting: it returns the enable
 * setting when that is not 1, the URL read's result when no URL is stored,
 * else set_redirection's result.
 */
#define REDIRECTION_NL_PROTOCOL 17
#define REDIRECTION_MSG_TYPE    1
#define REDIRECTION_URL_SIZE    256
#define SEND_MSG_MAX_PAYLOAD    992

typedef struct RedirectionMsg {
	uint32_t enable;       /* 1 with a URL, 0 for none */
	uint32_t kind;         /* always 1 */
	uint32_t code;         /* always 404 */
	uint8_t reserved[124];
	char url[REDIRECTION_URL_SIZE];
} RedirectionMsg;

PELORIX_STATIC_ASSERT(sizeof(RedirectionMsg) == 392, "RedirectionMsg is 392 bytes");
PELORIX_STATIC_ASSERT(offsetof(RedirectionMsg, kind) == 4, "RedirectionMsg.kind");
PELORIX_STATIC_ASSERT(offsetof(RedirectionMsg, code) == 8, "RedirectionMsg.code");
PELORIX_STATIC_ASSERT(offsetof(RedirectionMsg, reserved) == 12, "RedirectionMsg.reserved");
PELORIX_STATIC_ASSERT(offsetof(RedirectionMsg, url) == 136, "RedirectionMsg.url");

PELORIX_API int send_msg_to_kernel(int32_t protocol, uint32_t type, const void *payload, uint32_t len);
PELORIX_API int set_redirection(const char *url);
PELORIX_API int redirection_reload(void);

#ifdef __cplusplus
}
#endif

#endif /* PELORIX_H */
