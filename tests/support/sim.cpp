/*
 * Drives the simulated daemon from a test, one synchronous ubus call per operation. The public
 * functions pack any arguments into a blobmsg buffer and hand it to call(), which connects, looks
 * up the control object, invokes the method and passes the reply to a reader. Readers copy what
 * they need into strings and Request values, because the reply's memory belongs to libubus.
 * Nothing is cached on this side: recorded requests, faults and state all stay in the daemon
 * between calls.
 */
#include "support/sim.h"

#include <functional>
#include <memory>
#include <stdexcept>

extern "C" {
#include <libubox/blobmsg.h>
#include <libubus.h>
}

namespace sim {
namespace {

const char control_object[] = "pelorix.sim";
constexpr int control_timeout_ms = 10000;

struct ContextCloser {
	void operator()(ubus_context *c) const { ubus_free(c); }
};

// Ties the blob_buf's memory to a scope, so it is freed even when call() throws.
struct Buffer {
	blob_buf buf{};
	Buffer() { blob_buf_init(&buf, 0); }
	~Buffer() { blob_buf_free(&buf); }
};

using Reader = std::function<void(blob_attr *)>;

// libubus takes a plain C callback, so priv carries a pointer to the Reader on call()'s stack.
// That pointer stays good because ubus_invoke returns only after the request has ended.
void reply_cb(ubus_request *req, int, blob_attr *msg)
{
	if (msg)
		(*static_cast<Reader *>(req->priv))(msg);
}

// One method call on the control object; read gets the reply's data.
void call(const char *method, blob_attr *msg, Reader read = [](blob_attr *) {})
{
	std::unique_ptr<ubus_context, ContextCloser> ctx(ubus_connect(nullptr));
	if (!ctx)
		throw std::runtime_error("sim: cannot connect to ubus (not inside pelorix-sandbox?)");
	uint32_t id;
	if (int err = ubus_lookup_id(ctx.get(), control_object, &id))
		throw std::runtime_error(std::string("sim: no ") + control_object + ": " + ubus_strerror(err));
	// A nonzero final status throws even if a reply was already read, so a caller gets no result
	// from a call that failed halfway.
	if (int err = ubus_invoke(ctx.get(), id, method, msg, reply_cb, &read, control_timeout_ms))
		throw std::runtime_error(std::string("sim: ") + method + ": " + ubus_strerror(err));
}

// The attributes of a table or array, or of a whole reply message.
template <class F>
void each(blob_attr *container, bool message, F f)
{
	blob_attr *pos;
	size_t rem;
	// A reply's attributes start right after its blob head, while those of a table or array start
	// after a further blobmsg header with the name. The wrong macro would read from the wrong
	// offset. A null container gives no iterations, so a missing list reads as empty.
	if (message) {
		blob_for_each_attr(pos, container, rem) f(pos);
	} else {
		blobmsg_for_each_attr(pos, container, rem) f(pos);
	}
}

// The named STRING and ARRAY members of one table (or message).
struct Members {
	// The pointers lead into the reply, so a Members must not be kept beyond the reader callback.
	std::vector<std::pair<std::string, blob_attr *>> all;

	Members(blob_attr *container, bool message)
	{
		each(container, message, [this](blob_attr *a) { all.emplace_back(blobmsg_name(a), a); });
	}
	// Name and type must both match; a member of the right name but another type is passed over.
	blob_attr *find(const char *name, int type) const
	{
		for (const auto &[n, a] : all)
			if (n == name && blobmsg_type(a) == type)
				return a;
		return nullptr;
	}
	// A missing or non-string member reads as empty text.
	std::string text(const char *name) const
	{
		blob_attr *a = find(name, BLOBMSG_TYPE_STRING);
		return a ? blobmsg_get_string(a) : "";
	}
};

Request request_of(blob_attr *table)
{
	Members m(table, false);
	Request r{m.text("object"), m.text("method"), {}};
	each(m.find("fields", BLOBMSG_TYPE_ARRAY), false, [&r](blob_attr *f) {
		Members fm(f, false);
		r.fields.push_back({fm.text("name"), fm.text("type"), fm.text("value")});
	});
	return r;
}

// The words the control object is sent as "kind". Some differ from the enumerators: WrongType
// travels as "type", LongText as "long".
const char *kind_name(FaultKind k)
{
	switch (k) {
	case FaultKind::Silent: return "silent";
	case FaultKind::Delay: return "delay";
	case FaultKind::Missing: return "missing";
	case FaultKind::WrongType: return "type";
	case FaultKind::Extra: return "extra";
	case FaultKind::LongText: return "long";
	case FaultKind::NonTable: return "nontable";
	case FaultKind::Oversize: return "oversize";
	case FaultKind::Raw: return "raw";
	case FaultKind::Status: return "status";
	case FaultKind::Absent: return "absent";
	case FaultKind::Flood: return "flood";
	case FaultKind::Unannounced: return "unannounced";
	}
	return "";
}

// Reading and replacing the state share this call: a null msg only asks, while a msg with "json"
// carries the new state.
std::string state_call(blob_attr *msg)
{
	std::string json;
	call("state", msg, [&json](blob_attr *reply) { json = Members(reply, true).text("json"); });
	return json;
}

} // namespace

std::ostream &operator<<(std::ostream &os, const Field &f)
{
	return os << f.name << ":" << f.type << "=\"" << f.value << "\"";
}

std::ostream &operator<<(std::ostream &os, const Request &r)
{
	os << r.object << " " << r.method << " {";
	// The separator precedes each field but the first, as in: obj get {a:STRING="x", b:INT32="1"}.
	for (size_t i = 0; i < r.fields.size(); i++)
		os << (i ? ", " : "") << r.fields[i];
	return os << "}";
}

void reset()
{
	call("reset", nullptr);
}

std::vector<Request> requests()
{
	std::vector<Request> out;
	call("requests", nullptr, [&out](blob_attr *reply) {
		each(Members(reply, true).find("requests", BLOBMSG_TYPE_ARRAY), false,
		     [&out](blob_attr *t) { out.push_back(request_of(t)); });
	});
	return out;
}

// Fetches the whole record and filters it here, keeping arrival order.
std::vector<Request> requests(const std::string &object, const std::string &method)
{
	std::vector<Request> out;
	for (Request &r : requests())
		if (r.object == object && (method.empty() || r.method == method))
			out.push_back(std::move(r));
	return out;
}

void fault(const Fault &f)
{
	Buffer b;
	blobmsg_add_string(&b.buf, "object", f.object.c_str());
	blobmsg_add_string(&b.buf, "method", f.method.c_str());
	blobmsg_add_string(&b.buf, "kind", kind_name(f.kind));
	// Array elements carry no name, hence the nullptr below. The value returned here must go back
	// to blobmsg_close_array, which fixes up the array's length.
	void *fields = blobmsg_open_array(&b.buf, "fields");
	for (const std::string &name : f.fields)
		blobmsg_add_string(&b.buf, nullptr, name.c_str());
	blobmsg_close_array(&b.buf, fields);
	// Numbers are sent whatever the kind, so a field the kind has no use for still goes out with
	// its default.
	blobmsg_add_u32(&b.buf, "ms", static_cast<uint32_t>(f.ms));
	blobmsg_add_u32(&b.buf, "length", static_cast<uint32_t>(f.length));
	blobmsg_add_u32(&b.buf, "size", static_cast<uint32_t>(f.size));
	blobmsg_add_string(&b.buf, "hex", f.hex.c_str());
	blobmsg_add_u32(&b.buf, "status", static_cast<uint32_t>(f.status));
	blobmsg_add_u32(&b.buf, "times", static_cast<uint32_t>(f.times));
	call("fault", b.buf.head);
}

std::string state()
{
	return state_call(nullptr);
}

void set_state(const std::string &json)
{
	Buffer b;
	blobmsg_add_string(&b.buf, "json", json.c_str());
	state_call(b.buf.head);
}

} // namespace sim
