// The control object "pelorix.sim": lets tests read what the daemon
// received, inject faults, and read or replace its state.
#include <cstring>

#include "answer.h"
#include "daemon.h"

namespace {

const char control_object[] = "pelorix.sim";

// These values index both fault_policy and the tb array that parse fills, so the two orders must
// stay the same. F_MAX is the number of fields.
enum { F_OBJECT, F_METHOD, F_KIND, F_FIELDS, F_MS, F_LENGTH, F_SIZE, F_HEX, F_STATUS, F_TIMES, F_MAX };

const blobmsg_policy fault_policy[F_MAX] = {
	{"object", BLOBMSG_TYPE_STRING},
	{"method", BLOBMSG_TYPE_STRING},
	{"kind", BLOBMSG_TYPE_STRING},
	{"fields", BLOBMSG_TYPE_ARRAY},
	{"ms", BLOBMSG_TYPE_INT32},
	{"length", BLOBMSG_TYPE_INT32},
	{"size", BLOBMSG_TYPE_INT32},
	{"hex", BLOBMSG_TYPE_STRING},
	{"status", BLOBMSG_TYPE_INT32},
	{"times", BLOBMSG_TYPE_INT32},
};

const blobmsg_policy state_policy[] = {
	{"json", BLOBMSG_TYPE_STRING},
};

// A request without a body is parsed as zero bytes, which leaves the tb entries null. Fields that
// are absent or of another type than the policy names end up null too, and text and number then
// give their fallbacks.
void parse(const blobmsg_policy *policy, int n, blob_attr **tb, blob_attr *msg)
{
	blobmsg_parse(policy, n, tb, msg ? blob_data(msg) : nullptr, msg ? blob_len(msg) : 0);
}

std::string text(blob_attr *a, const char *fallback = "")
{
	return a ? blobmsg_get_string(a) : fallback;
}

// The wire value is unsigned; the cast brings back the sign, so 0xffffffff reads as -1.
int number(blob_attr *a, int fallback)
{
	return a ? static_cast<int32_t>(blobmsg_get_u32(a)) : fallback;
}

// Answers with the state once the per-device objects follow it and the
// objects an absent fault took away are back. Registering objects is a
// request of its own on the connection, so it runs from the event loop
// rather than inside this handler.
int answer_with_state(ubus_context *ctx, ubus_request_data *req)
{
	answer_later(ctx, req, 0, [](ubus_context *c, ubus_request_data *r) {
		Daemon &d = daemon_instance();
		std::string err = register_contract(d);
		blob_buf buf{};
		blob_buf_init(&buf, 0);
		blobmsg_add_string(&buf, "json", d.state.dump().c_str());
		// A failed registration still sends the state, with the reason next to it, and then
		// completes with an error status.
		if (!err.empty())
			blobmsg_add_string(&buf, "error", err.c_str());
		ubus_send_reply(c, r, buf.head);
		blob_buf_free(&buf);
		return err.empty() ? UBUS_STATUS_OK : UBUS_STATUS_UNKNOWN_ERROR;
	});
	return 0;
}

int reset(ubus_context *ctx, ubus_object *, ubus_request_data *req, const char *, blob_attr *)
{
	Daemon &d = daemon_instance();
	d.state.reset();
	d.faults.clear();
	d.recorder.clear();
	// This must come before answer_with_state, which puts the reply to this very request in the
	// same list; the other way round, reset would never be answered.
	drop_pending_answers();
	return answer_with_state(ctx, req);
}

// With "json" it replaces the state first and stops if that is refused; without it, it only reads.
// Both ways go through register_contract, so even a plain read brings back absent objects.
int state(ubus_context *ctx, ubus_object *, ubus_request_data *req, const char *, blob_attr *msg)
{
	blob_attr *tb[1];
	parse(state_policy, 1, tb, msg);
	if (tb[0] && !daemon_instance().state.replace(blobmsg_get_string(tb[0])).empty())
		return UBUS_STATUS_INVALID_ARGUMENT;
	return answer_with_state(ctx, req);
}

int requests(ubus_context *ctx, ubus_object *, ubus_request_data *req, const char *, blob_attr *)
{
	blob_buf buf{};
	blob_buf_init(&buf, 0);
	void *list = blobmsg_open_array(&buf, "requests");
	for (const Recorded &r : daemon_instance().recorder.all()) {
		// Array elements carry no name, hence the nullptr. Every container is closed before the
		// one around it, because closing is what fixes its length.
		void *t = blobmsg_open_table(&buf, nullptr);
		blobmsg_add_string(&buf, "object", r.object.c_str());
		blobmsg_add_string(&buf, "method", r.method.c_str());
		void *fields = blobmsg_open_array(&buf, "fields");
		for (const RecordedField &f : r.fields) {
			void *ft = blobmsg_open_table(&buf, nullptr);
			blobmsg_add_string(&buf, "name", f.name.c_str());
			blobmsg_add_string(&buf, "type", f.type.c_str());
			blobmsg_add_string(&buf, "value", f.value.c_str());
			blobmsg_close_table(&buf, ft);
		}
		blobmsg_close_array(&buf, fields);
		blobmsg_close_table(&buf, t);
	}
	blobmsg_close_array(&buf, list);
	int status = ubus_send_reply(ctx, req, buf.head);
	blob_buf_free(&buf);
	return status;
}

// An absent object leaves the broker (from the event loop) until reset.
int take_away(ubus_context *ctx, ubus_request_data *req, const std::string &object)
{
	// For most faults an empty object means every object, but removal needs one definite name.
	if (object.empty())
		return UBUS_STATUS_INVALID_ARGUMENT;
	// The name is captured by value, because the callback runs after this function and its caller
	// have returned.
	answer_later(ctx, req, 0, [object](ubus_context *, ubus_request_data *) {
		daemon_instance().objects.remove(object);
		return UBUS_STATUS_OK;
	});
	return 0;
}

// Re-registering is a request of its own: from the event loop too.
int unannounce_method(ubus_context *ctx, ubus_request_data *req, const std::string &object,
		      const std::string &method)
{
	if (object.empty() || method.empty())
		return UBUS_STATUS_INVALID_ARGUMENT;
	answer_later(ctx, req, 0, [object, method](ubus_context *, ubus_request_data *) {
		std::string err = unannounce(daemon_instance(), object, method);
		return err.empty() ? UBUS_STATUS_OK : UBUS_STATUS_NOT_FOUND;
	});
	return 0;
}

// For example, object "dralod.wifi", kind "delay", ms 500 and times 2 store a fault that matches
// any method of that object and is used up after two takes. A missing kind reads as an empty name,
// which is refused.
int fault(ubus_context *ctx, ubus_object *, ubus_request_data *req, const char *, blob_attr *msg)
{
	blob_attr *tb[F_MAX];
	parse(fault_policy, F_MAX, tb, msg);
	std::optional<FaultKind> kind = fault_kind(text(tb[F_KIND]));
	if (!kind)
		return UBUS_STATUS_INVALID_ARGUMENT;
	// Absent and Unannounced change what is registered instead of bending an answer, so they are
	// handled here and do not enter the fault list.
	if (*kind == FaultKind::Absent)
		return take_away(ctx, req, text(tb[F_OBJECT]));
	if (*kind == FaultKind::Unannounced)
		return unannounce_method(ctx, req, text(tb[F_OBJECT]), text(tb[F_METHOD]));
	Fault f;
	f.object = text(tb[F_OBJECT]);
	f.method = text(tb[F_METHOD]);
	f.kind = *kind;
	// Passing the member as its own fallback keeps the defaults of Fault for fields the request
	// leaves out.
	f.ms = number(tb[F_MS], f.ms);
	f.length = number(tb[F_LENGTH], f.length);
	f.size = number(tb[F_SIZE], f.size);
	f.status = number(tb[F_STATUS], f.status);
	f.times = number(tb[F_TIMES], f.times);
	if (f.kind == FaultKind::Raw && !bytes_of_hex(text(tb[F_HEX]), f.bytes))
		return UBUS_STATUS_INVALID_ARGUMENT;
	blob_attr *pos;
	size_t rem;
	// Without a "fields" array the loop does not run and the set stays empty, which Fault::hits
	// takes as every field.
	blobmsg_for_each_attr(pos, tb[F_FIELDS], rem)
		if (blobmsg_type(pos) == BLOBMSG_TYPE_STRING)
			f.fields.insert(blobmsg_get_string(pos));
	daemon_instance().faults.add(std::move(f));
	return UBUS_STATUS_OK;
}

} // namespace

std::string register_control(Daemon &d)
{
	return d.objects.add(control_object, {
		{"reset", reset, 0, 0, nullptr, 0},
		{"requests", requests, 0, 0, nullptr, 0},
		{"fault", fault, 0, 0, fault_policy, F_MAX},
		{"state", state, 0, 0, state_policy, 1},
	});
}
