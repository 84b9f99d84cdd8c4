// Handlers that turn a daemon "list" reply into a linked list of entries.
#include "bridge/bridge.h"
#include "common/text.h"

#include "common/trace.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

struct FreeDeleter {
	void operator()(void *p) const { std::free(p); }
};
template <typename T> using Unique = std::unique_ptr<T, FreeDeleter>;

using Slots = blob_attr *[max_policy_rows];

template <size_t N> void put(char (&field)[N], blob_attr *attr)
{
	pad_text(field, get_blobmsg_string(attr, ""), N);
}

void put(int32_t &field, blob_attr *attr)
{
	field = get_blobmsg_int(attr, 0);
}

// Rows of laninfo_policy.
enum { L_IDX, L_MAC, L_CONNECTTYPE, L_USBANDWIDTH, L_DSBANDWIDTH, L_HOSTNAME,
       L_INTERNETACCESS, L_STORAGEACCESS, L_IPADDR, L_MODEL, L_BAND, L_ACTIVE,
       L_PORT, L_UPLOADSPEED, L_DOWNLOADSPEED, L_PACKETSSENT, L_PACKETSRECEIVED,
       L_CRCERROR, L_NEGORATE, L_BYTESSENT, L_BYTESRECEIVED };

void fill(LanInfoEntry &e, blob_attr **tb)
{
	put(e.idx, tb[L_IDX]);
	put(e.connecttype, tb[L_CONNECTTYPE]);
	put(e.usbandwidth, tb[L_USBANDWIDTH]);
	put(e.dsbandwidth, tb[L_DSBANDWIDTH]);
	put(e.hostname, tb[L_HOSTNAME]);
	put(e.mac, tb[L_MAC]);
	put(e.internetaccess, tb[L_INTERNETACCESS]);
	put(e.storageaccess, tb[L_STORAGEACCESS]);
	put(e.ipaddr, tb[L_IPADDR]);
	put(e.model, tb[L_MODEL]);
	put(e.band, tb[L_BAND]);
	put(e.active, tb[L_ACTIVE]);
	put(e.port, tb[L_PORT]);
	put(e.uploadspeed, tb[L_UPLOADSPEED]);
	put(e.downloadspeed, tb[L_DOWNLOADSPEED]);
	put(e.packetssent, tb[L_PACKETSSENT]);
	put(e.packetsreceived, tb[L_PACKETSRECEIVED]);
	put(e.crcerror, tb[L_CRCERROR]);
	put(e.negorate, tb[L_NEGORATE]);
	put(e.bytessent, tb[L_BYTESSENT]);
	put(e.bytesreceived, tb[L_BYTESRECEIVED]);
}

// Rows of wifi_ap_policy; "encrypt" and "bssid" are parsed and not kept.
enum { A_HIDE, A_ENABLE, A_SSID, A_AUTH, A_KEY, A_ENCRYPT, A_BSSID };

void fill(WifiApEntry &e, blob_attr **tb)
{
	e.reserved = 0;
	put(e.hide, tb[A_HIDE]);
	put(e.enable, tb[A_ENABLE]);
	put(e.ssid, tb[A_SSID]);
	put(e.auth, tb[A_AUTH]);
	put(e.key, tb[A_KEY]);
}

void fill(NeighbourEntry &e, blob_attr **tb)
{
	put(e.channel, tb[N_CHANNEL]);
	put(e.rssi, tb[N_RSSI]);
	put(e.band, tb[N_BAND]);
	put(e.ssid, tb[N_SSID]);
	put(e.bssid, tb[N_BSSID]);
	put(e.networktype, tb[N_NETWORKTYPE]);
	put(e.standard, tb[N_STANDARD]);
	put(e.reserved, nullptr);
}

// Rows of blacklist_policy.
enum { B_IDX, B_NAME, B_MAC };

void fill(BlacklistEntry &e, blob_attr **tb)
{
	put(e.idx, tb[B_IDX]);
	put(e.mac, tb[B_MAC]);
	put(e.name, tb[B_NAME]);
}

void link_tail(pelorix_list_head *head, pelorix_list_head *node)
{
	node->next = head;
	node->prev = head->prev;
	head->prev->next = node;
	head->prev = node;
}

// Appends one entry per element table, in array order, up to limit.
template <typename Entry>
int build_list(void *dest, blob_attr **elements, int count, const PolicySpan &policy,
	       int limit)
{
	auto *head = static_cast<pelorix_list_head *>(dest);
	if (!head)
		return 1;
	count = std::min(count, limit);
	for (int i = 0; i < count; i++) {
		Slots tb;
		blobmsg_parse(policy.rows, policy.count, tb, blobmsg_data(elements[i]),
			      blobmsg_data_len(elements[i]));
		if (!head->prev)
			continue;
		auto *entry = static_cast<Entry *>(std::calloc(1, sizeof(Entry)));
		if (!entry)
			continue;
		link_tail(head, &entry->list);
		fill(*entry, tb);
	}
	return 0;
}

template <typename Entry> int free_list(pelorix_list_head *head)
{
	if (!head)
		return 1;
	if (!head->next || !head->prev) {
		// Never initialised: nothing was ever linked to it.
		pelorix_list_init(head);
		return 0;
	}
	for (pelorix_list_head *p = head->next, *next; p != head; p = next) {
		next = p->next;
		p->prev->next = p->next;
		p->next->prev = p->prev;
		std::free(pelorix_list_entry(p, Entry));
	}
	return 0;
}

int parse_laninfo_list(void *dest, blob_attr **elements, int count)
{
	return build_list<LanInfoEntry>(dest, elements, count, laninfo_policy, count);
}

int parse_wifi_ap_list(void *dest, blob_attr **elements, int count)
{
	return build_list<WifiApEntry>(dest, elements, count, wifi_ap_policy, count);
}

int parse_neighbourinfo_list(void *dest, blob_attr **elements, int count)
{
	return build_list<NeighbourEntry>(dest, elements, count, neighbour_policy,
					  PELORIX_NEIGHBOUR_MAX);
}

int parse_blacklist_list(void *dest, blob_attr **elements, int count)
{
	return build_list<BlacklistEntry>(dest, elements, count, blacklist_policy, count);
}

void receive_list(ubus_request *req, blob_attr *msg, const HandlerTraces &traces,
		  pelorix_entry_builder builder, bool quiet_request = false)
{
	ReplyContext *reply = reply_context(req, msg, traces, quiet_request);
	if (!reply)
		return;
	blob_attr *array = nullptr;
	if (get_blobmsg_array(reply->request->obj_name, msg, &array)) {
		bridge_fail(traces.no_lookup, traces.name);
		return;
	}
	UbusArray list = {array, BLOBMSG_TYPE_TABLE};
	get_vorna_ubus_array(&list, reply->dest, builder);
}

} // namespace

void get_vorna_ubus_array(UbusArray *array, void *dest, pelorix_entry_builder builder)
{
	if (!array || !array->array || array->type > 9) {
		trace_bridge(523, "get_vorna_ubus_array");
		return;
	}
	int count = blobmsg_check_array(array->array, array->type);
	if (count <= 0 || !builder)
		return;
	Unique<blobmsg_policy> policy(
		static_cast<blobmsg_policy *>(std::calloc(count, sizeof(blobmsg_policy))));
	Unique<blob_attr *> slots(static_cast<blob_attr **>(std::calloc(count, sizeof(blob_attr *))));
	if (!policy || !slots)
		return;
	for (int i = 0; i < count; i++)
		policy.get()[i].type = static_cast<enum blobmsg_type>(array->type);
	blobmsg_parse_array(policy.get(), count, slots.get(), blobmsg_data(array->array),
			    blobmsg_data_len(array->array));
	builder(dest, slots.get(), count);
}

void receive_laninfo_message(struct ubus_request *req, int, struct blob_attr *msg)
{
	receive_list(req, msg, {"receive_laninfo_message", 727, 735, 749}, parse_laninfo_list, true);
}

void receive_wifi_ap_message(struct ubus_request *req, int, struct blob_attr *msg)
{
	receive_list(req, msg, {"receive_wifi_ap_message", 970, 980, 988}, parse_wifi_ap_list);
}

void receive_neighbourinfo_message(struct ubus_request *req, int, struct blob_attr *msg)
{
	receive_list(req, msg, {"receive_neighbourinfo_message", 1148, 1158, 1166},
		     parse_neighbourinfo_list);
}

void receive_blacklist_message(struct ubus_request *req, int, struct blob_attr *msg)
{
	receive_list(req, msg, {"receive_blacklist_message", 1180, 1190, 1198},
		     parse_blacklist_list);
}

int del_all_laninfo_list(struct pelorix_list_head *head)
{
	return free_list<LanInfoEntry>(head);
}

int del_all_wifi_ap_list(struct pelorix_list_head *head)
{
	return free_list<WifiApEntry>(head);
}

int del_all_neighbourinfo_list(struct pelorix_list_head *head)
{
	return free_list<NeighbourEntry>(head);
}

int del_all_blacklist_list(struct pelorix_list_head *head)
{
	return free_list<BlacklistEntry>(head);
}
