// Handlers that turn a daemon reply into one fixed-layout record.
#include "bridge/bridge.h"

namespace {

template <typename Record> void receive_record(ubus_request *req, blob_attr *msg)
{
	using Table = ReplyTable<Record>;
	blob_attr *table = nullptr;
	ReplyContext *reply = reply_envelope(req, msg, Table::traces, BLOBMSG_TYPE_TABLE, &table);
	if (!reply)
		return;
	blob_attr *tb[Table::field_count];
	if (Table::envelope == Envelope::top_level)
		parse_rows<Table>(blob_data(msg), blob_len(msg), tb);
	else
		parse_table<Table>(table, tb);
	fill_record(reply->dest, Table::copy, tb);
}

} // namespace

#define HANDLER(function, Record) \
	void function(struct ubus_request *req, int, struct blob_attr *msg) \
	{ \
		HANDLER_OF(Record, function); \
		receive_record<Record>(req, msg); \
	}

HANDLER(receive_devnum_message, DevNumReply)
HANDLER(receive_devinfo_message, DevInfoReply)
HANDLER(receive_waninfo_message, WanInfoReply)
HANDLER(receive_wifi_message, WifiReply)
HANDLER(receive_wifi_status_message, WifiStatusReply)
HANDLER(receive_wifi_ap_index_message, WifiApIndexReply)
HANDLER(receive_diagnostics_message, DiagnosticsReply)
HANDLER(receive_ledstatus_message, LedStatusReply)
HANDLER(receive_samba_message, SambaReply)
HANDLER(receive_mf_protocol_switch_message, ProtocolSwitchReply)
HANDLER(receive_mf_protocol_account_message, ProtocolAccountReply)
HANDLER(receive_mf_wancfg_message, WanCfgReply)
HANDLER(receive_devtype_message, DevTypeReply)
