// Pieces shared by the request runner and the reply parsers.
#pragma once

#include "pelorix.h"

extern "C" {
#include <libubox/blobmsg.h>
#include <libubus.h>
}

#include <cstddef>
#include <cstdint>

// The three failure traces every reply handler prints, by number.
struct HandlerTraces {
	const char *name;
	int no_reply;   // libubus request or message missing
	int no_dest;    // ReplyContext, its request or its dest missing
	int no_lookup;  // the envelope could not be searched
};

// The bridge failure line followed by the level-0 log text.
void bridge_fail(int num, const char *func);

// The handler's ReplyContext when the reply may be parsed; otherwise null,
// after the trace. A null request is reported unless quiet_request is set.
ReplyContext *reply_context(struct ubus_request *req, struct blob_attr *msg,
			    const HandlerTraces &traces, bool quiet_request = false);

// A span of the policy table.
struct PolicySpan {
	const blobmsg_policy *rows;
	int count;
};

// Largest number of policy rows of one record or entry.
constexpr int max_policy_rows = 21;

// Named spans of the one policy table, in table order.
extern const PolicySpan laninfo_policy;
extern const PolicySpan wifi_ap_policy;      // 7 rows; "band" follows them
extern const PolicySpan neighbour_policy;    // starts with that "band" row
extern const PolicySpan blacklist_policy;
extern const PolicySpan devnum_policy;
extern const PolicySpan devinfo_policy;
extern const PolicySpan waninfo_policy;
extern const PolicySpan wifi_policy;
extern const PolicySpan wifi_status_policy;
extern const PolicySpan diagnostics_policy;
extern const PolicySpan ledstatus_policy;
extern const PolicySpan samba_policy;
extern const PolicySpan protocol_switch_policy;
extern const PolicySpan protocol_account_policy;
extern const PolicySpan wancfg_policy;
extern const PolicySpan devtype_policy;

// Rows of neighbour_policy, for the bridge's list and the neighbour survey.
enum NeighbourRow { N_BAND, N_SSID, N_BSSID, N_NETWORKTYPE, N_CHANNEL, N_RSSI, N_STANDARD };
