// Checks and accessors every reply handler shares.
#include "bridge/bridge.h"
#include "common/export_guard.h"

#include "common/text.h"

#include <cstring>

// Checks an arriving reply and copies its parsed rows into a record. reply_envelope recovers the
// ReplyContext from the request's priv pointer and looks up the attribute named after the
// requested object. fill_record then works on rows already parsed into tb, which must be indexable
// by each rule's row. The exported getters supply the fallback for a null row.
void fill_record(void *dest, std::span<const FieldRule> rules, blob_attr **tb)
{
	auto *base = static_cast<char *>(dest);
	for (const FieldRule &rule : rules) {
		if (rule.width) {
			pad_text(base + rule.offset, get_blobmsg_string(tb[rule.row], ""), rule.width);
		} else {
			int32_t v = get_blobmsg_int(tb[rule.row], rule.fallback);
			// Integer rules carry width 0, so the size comes from v; copying bytes needs no typed
			// pointer into the record.
			std::memcpy(base + rule.offset, &v, sizeof(v));
		}
	}
}

namespace {

// The attribute of one blobmsg type named name at the message's top level.
int find_top_level(const char *name, blob_attr *msg, blob_attr **found,
		   enum blobmsg_type type)
{
	if (!name || !msg || !found)
		return 1;
	// One policy row means found needs a single slot. An absent name leaves it null and still
	// returns 0, so callers must test the slot too.
	const blobmsg_policy policy = {name, type};
	blobmsg_parse(&policy, 1, found, blob_data(msg), blob_len(msg));
	return 0;
}

ReplyContext *reply_context(ubus_request *req, blob_attr *msg, const HandlerTraces &traces,
			    bool quiet_request)
{
	if (!req || !msg) {
		bridge_fail(traces.no_reply, traces.name);
		return nullptr;
	}
	auto *reply = static_cast<ReplyContext *>(req->priv);
	// quiet_request excuses only a missing request; a missing context or dest is still traced.
	if (!reply || !reply->dest || (!reply->request && !quiet_request)) {
		bridge_fail(traces.no_dest, traces.name);
		return nullptr;
	}
	// Null here is the quiet case: dest exists, request does not, and nothing was traced.
	return reply->request ? reply : nullptr;
}

} // namespace

ReplyContext *reply_envelope(struct ubus_request *req, struct blob_attr *msg,
			     const HandlerTraces &traces, enum blobmsg_type envelope,
			     struct blob_attr **found, bool quiet_request)
{
	ReplyContext *reply = reply_context(req, msg, traces, quiet_request);
	if (!reply)
		return nullptr;
	if (find_top_level(reply->request->obj_name, msg, found, envelope)) {
		bridge_fail(traces.no_lookup, traces.name);
		return nullptr;
	}
	return reply;
}

int get_blobmsg_tabe(const char *name, struct blob_attr *msg, struct blob_attr **table)
try {
	return find_top_level(name, msg, table, BLOBMSG_TYPE_TABLE);
}
EXPORT_FAILS_WITH(-1)

int get_blobmsg_array(const char *name, struct blob_attr *msg, struct blob_attr **array)
try {
	return find_top_level(name, msg, array, BLOBMSG_TYPE_ARRAY);
}
EXPORT_FAILS_WITH(-1)

const char *get_blobmsg_string(struct blob_attr *attr, const char *fallback)
try {
	return attr ? blobmsg_get_string(attr) : fallback;
}
EXPORT_FAILS_WITH(nullptr)

int32_t get_blobmsg_int(struct blob_attr *attr, int32_t fallback)
try {
	// The unsigned value is reread as signed, so 0xFFFFFFFF comes back as -1.
	return attr ? static_cast<int32_t>(blobmsg_get_u32(attr)) : fallback;
}
EXPORT_FAILS_WITH(-1)
