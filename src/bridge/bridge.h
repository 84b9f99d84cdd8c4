// Pieces shared by the request runner and the reply parsers.
#pragma once

#include "bridge/replies.h"
#include "bridge/request_result.h"

extern "C" {
#include <libubus.h>
}

#include <span>

// start_ubus_cmd with the request's reason kept: the same traces, the same
// request, the host's status only when the caller returns it.
RequestResult run_request(const char *path, UbusRequest *request, void *dest);

// The bridge failure line followed by the level-0 log text.
void bridge_fail(int num, const char *func);

// Charges bytes a reply handler keeps (list entries) to the request in
// flight on this thread, with the bytes of its data messages: false once
// they pass PELORIX_UBUS_REPLY_BYTES_MAX, and the request then fails.
// Always true outside a request.
bool charge_reply_bytes(size_t bytes);

// The handler's ReplyContext when the reply may be parsed, with the attribute
// of type envelope named after the request's object in found (null when the
// reply has none); otherwise null, after the trace. A null request is
// reported unless quiet_request is set.
ReplyContext *reply_envelope(struct ubus_request *req, struct blob_attr *msg,
			     const HandlerTraces &traces, enum blobmsg_type envelope,
			     struct blob_attr **found, bool quiet_request = false);

// Holds a handler's definition to the one its table names.
#define HANDLER_OF(Record, function) static_assert(ReplyTable<Record>::handler == function)

// Writes every field of the record at dest from its row's attribute or its
// default; texts are cut to their width.
void fill_record(void *dest, std::span<const FieldRule> rules, blob_attr **tb);

// The attributes of data, one slot per row of T's policy.
template <typename T> void parse_rows(void *data, size_t len, blob_attr **tb)
{
	blobmsg_parse(T::policy.data(), T::field_count, tb, data, static_cast<unsigned>(len));
}

// The same for a table's contents; a missing table has none.
template <typename T> void parse_table(blob_attr *table, blob_attr **tb)
{
	if (table)
		parse_rows<T>(blobmsg_data(table), blobmsg_data_len(table), tb);
	else
		parse_rows<T>(nullptr, 0, tb);
}
