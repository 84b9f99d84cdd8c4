// Any reply bytes through every record and list handler. The input is the
// reply's blobmsg list; it reaches the handlers as libubus hands it over,
// inside a DATA attribute. Every handler reads the same bytes under its own
// object's name. Records must come back with every text field terminated
// inside its width; lists must be walkable and are freed again, so the leak
// checker sees an entry that escaped its list.
#include "pelorix.h"

extern "C" {
#include <libubus.h>
}

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t data_attr_id = 7; // ubus DATA: a plain, non-extended attribute

// The input as the payload of one attribute, word-aligned.
std::vector<uint32_t> data_attr(const uint8_t *data, size_t size)
{
	std::vector<uint32_t> words(1 + (size + 3) / 4, 0);
	uint32_t id_len = data_attr_id << BLOB_ATTR_ID_SHIFT | uint32_t(sizeof(uint32_t) + size);
	words[0] = cpu_to_be32(id_len);
	std::memcpy(words.data() + 1, data, size);
	return words;
}

void must(bool ok)
{
	if (!ok)
		std::abort();
}

// A text field holds its NUL within its width.
template <size_t N> void terminated(const char (&field)[N])
{
	must(std::memchr(field, '\0', N) != nullptr);
}

template <typename... F> void terminated(const F &...fields)
{
	(terminated(fields), ...);
}

void deliver(const char *object, pelorix_data_handler handler, void *dest, blob_attr *msg)
{
	UbusRequest request = {};
	request.obj_name = object;
	request.method = "get";
	request.handler = handler;
	ReplyContext reply = {&request, dest};
	ubus_request req = {};
	req.priv = &reply;
	handler(&req, UBUS_MSG_DATA, msg);
}

// Fills a record the way an operation does: zeroed first, like the callers.
template <typename Record>
Record record(const char *object, pelorix_data_handler handler, blob_attr *msg)
{
	Record r;
	std::memset(&r, 0, sizeof r);
	deliver(object, handler, &r, msg);
	return r;
}

void records(blob_attr *msg)
{
	auto dev = record<DevInfoReply>("dralod.devinfo", receive_devinfo_message, msg);
	terminated(dev.mac, dev.vendor, dev.model, dev.swversion, dev.hdversion, dev.description,
		   dev.sn, dev.yvni, dev.workmode);
	auto wan = record<WanInfoReply>("dralod.waninfo", receive_waninfo_message, msg);
	terminated(wan.ipaddr, wan.subnetmask, wan.gateway, wan.dns1, wan.dns2, wan.status,
		   wan.ipaddr6, wan.prefix6, wan.prefixlen6, wan.gateway6, wan.dns61, wan.dns62,
		   wan.status6, wan.bytessent, wan.bytesreceived, wan.networktype, wan.pppoename,
		   wan.pppoepwd);
	auto radio = record<WifiReply>("dralod.wifi.1", receive_wifi_message, msg);
	terminated(radio.txpower, radio.enable, radio.load, radio.mode);
	auto status = record<WifiStatusReply>("dralod.wifi", receive_wifi_status_message, msg);
	terminated(status.wifiswitch, status.wpsswitch, status.mirvosync);
	auto ap = record<WifiApIndexReply>("dralod.wifi.1.ap.1", receive_wifi_ap_index_message, msg);
	terminated(ap.enable, ap.ssid, ap.auth, ap.key, ap.encrypt, ap.bssid);
	record<DiagnosticsReply>("dralod.devinfo", receive_diagnostics_message, msg);
	auto led = record<LedStatusReply>("dralod.ledswitch", receive_ledstatus_message, msg);
	terminated(led.status);
	auto samba = record<SambaReply>("dralod.usb.samba", receive_samba_message, msg);
	terminated(samba.path, samba.username, samba.password);
	record<ProtocolSwitchReply>("dralod.vorna.mf", receive_mf_protocol_switch_message, msg);
	auto account = record<ProtocolAccountReply>("dralod.vorna.mf",
						    receive_mf_protocol_account_message, msg);
	terminated(account.ftp_user, account.telnet_user, account.ftp_password,
		   account.telnet_password);
	auto wancfg = record<WanCfgReply>("dralod.vorna.mf", receive_mf_wancfg_message, msg);
	terminated(wancfg.server_name, wancfg.ac_name);
	record<DevTypeReply>("dralod.vorna.mf", receive_devtype_message, msg);
	record<DevNumReply>("dralod.laninfo", receive_devnum_message, msg);
}

// Walks the list both ways, checks every entry, frees it.
template <typename Entry, typename Check>
void list(const char *object, pelorix_data_handler handler, int (*free_list)(pelorix_list_head *),
	  blob_attr *msg, size_t limit, Check check)
{
	pelorix_list_head head = PELORIX_LIST_HEAD_INIT(head);
	deliver(object, handler, &head, msg);
	size_t forward = 0;
	for (pelorix_list_head *p = head.next; p != &head; p = p->next) {
		must(p->next->prev == p);
		check(*pelorix_list_entry(p, Entry));
		forward++;
	}
	size_t backward = 0;
	for (pelorix_list_head *p = head.prev; p != &head; p = p->prev)
		backward++;
	must(forward == backward && forward <= limit);
	must(free_list(&head) == 0 && pelorix_list_empty(&head));
}

void lists(blob_attr *msg)
{
	constexpr size_t any = SIZE_MAX;
	list<LanInfoEntry>("dralod.laninfo", receive_laninfo_message, del_all_laninfo_list, msg, any,
			   [](const LanInfoEntry &e) {
				   terminated(e.hostname, e.mac, e.ipaddr, e.model, e.band,
					      e.uploadspeed, e.downloadspeed, e.packetssent,
					      e.packetsreceived, e.bytessent, e.bytesreceived);
			   });
	list<WifiApEntry>("dralod.wifi.1.ap", receive_wifi_ap_message, del_all_wifi_ap_list, msg, any,
			  [](const WifiApEntry &e) {
				  must(e.reserved == 0);
				  terminated(e.enable, e.ssid, e.auth, e.key);
			  });
	list<NeighbourEntry>("dralod.neighbourinfo", receive_neighbourinfo_message,
			     del_all_neighbourinfo_list, msg, PELORIX_NEIGHBOUR_MAX,
			     [](const NeighbourEntry &e) {
				     terminated(e.band, e.ssid, e.bssid, e.networktype, e.standard);
				     must(e.reserved[0] == '\0');
			     });
	list<BlacklistEntry>("dralod.wifi.blacklist", receive_blacklist_message,
			     del_all_blacklist_list, msg, any,
			     [](const BlacklistEntry &e) { terminated(e.mac, e.name); });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size > BLOB_ATTR_LEN_MASK - sizeof(uint32_t))
		return 0;
	std::vector<uint32_t> words = data_attr(data, size);
	auto *msg = reinterpret_cast<blob_attr *>(words.data());
	records(msg);
	lists(msg);
	return 0;
}
