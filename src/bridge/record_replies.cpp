// Handlers that turn a daemon reply into one fixed-layout record.
#include "bridge/bridge.h"
#include "common/export_guard.h"

namespace {

template <typename Record> void receive_record(ubus_request *req, blob_attr *msg)
{
	using Table = ReplyTable<Record>;
	blob_attr *table = nullptr;
	ReplyContext *reply = reply_envelope(req, msg, Table::traces, BLOBMSG_TYPE_TABLE, &table);
	if (!reply)
		return;
	blob_attr *tb[Table::field_count];
	// A top-level record has no table around its fields, so the message itself is parsed and table
	// is ignored. In the other case a missing table leaves every slot null, and fill_record writes
	// the defaults.
	if (Table::envelope == Envelope::top_level)
		parse_rows<Table>(blob_data(msg), blob_len(msg), tb);
	else
		parse_table<Table>(table, tb);
	fill_record(reply->dest, Table::copy, tb);
}

} // namespace

#define HANDLER(function, Record) \
	void function(struct ubus_request *req, int, struct blob_attr *msg) \
	try { \
		HANDLER_OF(Record, function); \
		receive_record<Record>(req, msg); \
	} \
	EXPORT_FAILS_WITH()

PELORIX_RECORD_HANDLERS(HANDLER)
