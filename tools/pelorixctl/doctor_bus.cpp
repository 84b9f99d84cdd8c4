// The broker and the daemon against the library's requests: every object
// it may ask is there, every method of it (writes included) is in the
// object's lookup signature with the fields the library sends, and every
// reply its reads parse answers in time with the fields and types of its
// reply table. Only the reads are invoked.
#include "doctor.h"

#include "bridge/request_result.h"
#include "bridge/requests.h"
#include "bridge/socket_watch.h"

extern "C" {
#include <libubus.h>
}

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <optional>

namespace ctl {

namespace {

struct ContextCloser {
	void operator()(ubus_context *c) const { ubus_free(c); }
};
using Context = std::unique_ptr<ubus_context, ContextCloser>;

// One connection per question, as the library makes one per request, so the
// greeting, the lookup and the invoke share its time-out where the client
// can bound them (the system libubus cannot bound its greeting; its lookup
// is watched).
Context connect_broker(const std::string &socket)
{
#ifdef PELORIX_UBUS_SYSTEM
	return Context(ubus_connect(socket.c_str()));
#else
	return Context(ubus_connect_within(socket.c_str(), PELORIX_UBUS_TIMEOUT_MS));
#endif
}

struct BlobBuf {
	blob_buf b{};
	BlobBuf() { blob_buf_init(&b, 0); }
	~BlobBuf() { blob_buf_free(&b); }
};

// One reply: its status and the bytes of each data message, every one of
// which the library's handler parses.
struct Reply {
	int status = UBUS_STATUS_NO_DATA;
	std::vector<std::vector<char>> data;
	size_t bytes = 0; // kept up to the library's cap
	bool too_long = false;

	static const blob_attr *as_msg(const std::vector<char> &bytes)
	{
		return reinterpret_cast<const blob_attr *>(bytes.data());
	}
	const blob_attr *msg() const { return data.empty() ? nullptr : as_msg(data.front()); }
};

void keep_data(ubus_request *req, int, blob_attr *msg)
{
	auto *r = static_cast<Reply *>(req->priv);
	if (!msg || r->too_long)
		return;
	r->bytes += blob_raw_len(msg);
	if (r->bytes > PELORIX_UBUS_REPLY_BYTES_MAX) {
		r->too_long = true;
		ubus_abort_request(req->ctx, req);
		return;
	}
	const char *p = reinterpret_cast<const char *>(msg);
	r->data.emplace_back(p, p + blob_raw_len(msg));
}

struct Device {
	int32_t idx = 0;
	std::string mac;
};

// One object's lookup answer: its status and its signature's bytes.
struct Lookup {
	int status = UBUS_STATUS_NOT_FOUND;
	std::vector<char> signature;
};

void keep_signature(ubus_context *, ubus_object_data *obj, void *priv)
{
	auto *l = static_cast<Lookup *>(priv);
	if (!obj->signature)
		return;
	const char *p = reinterpret_cast<const char *>(obj->signature);
	l->signature.assign(p, p + blob_raw_len(obj->signature));
}

class Bus {
public:
	Bus(const std::string &socket, std::vector<Finding> &out) : socket_(socket), out_(out) {}

	void requests();

private:
	int lookup(ubus_context *ctx, const std::string &object, uint32_t &id);
	const Lookup &signature(const std::string &object);
	Context connect();
	Reply invoke(const std::string &object, const char *method, const std::string &mac = "");
	std::optional<Device> first_device();
	std::optional<std::string> object_name(const ObjectRow &row);
	void request(const RequestShape &r, const std::string &object);
	void reply(const RequestShape &r, const std::string &object);
	void add(const std::string &check, const std::string &subject, const std::vector<std::string> &problems,
		 const std::string &fine = "ok");

	std::string socket_;
	bool lost_ = false; // the broker stopped answering: ask nothing more
	std::vector<Finding> &out_;
	std::map<std::string, Lookup> looked_up_;
	std::map<std::string, Reply> asked_;
};

void Bus::add(const std::string &check, const std::string &subject, const std::vector<std::string> &problems,
	      const std::string &fine)
{
	if (problems.empty())
		out_.push_back({check, subject, fine, true});
	for (const std::string &p : problems)
		out_.push_back({check, subject, p, false});
}

Context Bus::connect()
{
	Context ctx = lost_ ? nullptr : connect_broker(socket_);
	lost_ = !ctx;
	return ctx;
}

int Bus::lookup(ubus_context *ctx, const std::string &object, uint32_t &id)
{
	if (!ctx)
		return UBUS_STATUS_CONNECTION_FAILED;
#ifdef PELORIX_UBUS_SYSTEM
	// Watched as the library watches its own: libubus gives it no bound.
	SocketWatch watch(ctx->sock.fd,
			  std::chrono::steady_clock::now() + std::chrono::milliseconds(PELORIX_UBUS_TIMEOUT_MS));
#endif
	return ubus_lookup_id(ctx, object.c_str(), &id);
}

// The object's lookup answer, asked once; its finding told the first time.
const Lookup &Bus::signature(const std::string &object)
{
	if (auto it = looked_up_.find(object); it != looked_up_.end())
		return it->second;
	Lookup &l = looked_up_[object];
	Context ctx = connect();
	if (!ctx) {
		l.status = UBUS_STATUS_CONNECTION_FAILED;
	} else {
#ifdef PELORIX_UBUS_SYSTEM
		SocketWatch watch(ctx->sock.fd, std::chrono::steady_clock::now() +
							std::chrono::milliseconds(PELORIX_UBUS_TIMEOUT_MS));
#endif
		l.status = ubus_lookup(ctx.get(), object.c_str(), keep_signature, &l);
		if (l.status == UBUS_STATUS_OK && l.signature.empty())
			l.status = UBUS_STATUS_NOT_FOUND;
	}
	if (l.status == UBUS_STATUS_OK)
		add("object", object, {});
	else
		add("object", object, {l.status == UBUS_STATUS_NOT_FOUND ? "not found" : ubus_strerror(l.status)});
	return l;
}

// Each question is asked once: a silent daemon costs one time-out each.
Reply Bus::invoke(const std::string &object, const char *method, const std::string &mac)
{
	std::string key = object + " " + method + " " + mac;
	if (auto it = asked_.find(key); it != asked_.end())
		return it->second;
	Reply &r = asked_[key];
	Context ctx = connect();
	uint32_t id = 0;
	r.status = lookup(ctx.get(), object, id);
	if (r.status != UBUS_STATUS_OK)
		return r;
	BlobBuf msg;
	if (!mac.empty())
		blobmsg_add_string(&msg.b, "mac", mac.c_str());
	r.status = ubus_invoke(ctx.get(), id, method, msg.b.head, keep_data, &r, PELORIX_UBUS_TIMEOUT_MS);
	return r;
}

// The first attached device the daemon lists, to name a per-device object
// and to ask a device's type about.
std::optional<Device> Bus::first_device()
{
	const char *list = request::LanInfoList::objects[0].name;
	Reply r = invoke(list, request::LanInfoList::method);
	if (r.status != UBUS_STATUS_OK || !r.msg())
		return std::nullopt;
	const blob_attr *pos, *entries = nullptr;
	size_t rem;
	blob_for_each_attr(pos, const_cast<blob_attr *>(r.msg()), rem)
		if (blobmsg_type(pos) == BLOBMSG_TYPE_ARRAY && std::strcmp(blobmsg_name(pos), list) == 0)
			entries = pos;
	if (!entries)
		return std::nullopt;
	blobmsg_for_each_attr(pos, const_cast<blob_attr *>(entries), rem) {
		Device d;
		const blob_attr *f;
		size_t frem;
		if (blobmsg_type(pos) != BLOBMSG_TYPE_TABLE)
			continue;
		blobmsg_for_each_attr(f, const_cast<blob_attr *>(pos), frem) {
			if (!std::strcmp(blobmsg_name(f), "idx") && blobmsg_type(f) == BLOBMSG_TYPE_INT32)
				d.idx = int32_t(blobmsg_get_u32(const_cast<blob_attr *>(f)));
			if (!std::strcmp(blobmsg_name(f), "mac") && blobmsg_type(f) == BLOBMSG_TYPE_STRING)
				d.mac = blobmsg_get_string(const_cast<blob_attr *>(f));
		}
		if (d.idx > 0 && !d.mac.empty())
			return d;
	}
	return std::nullopt;
}

// The daemon's name for row: an indexed row names the first listed device's.
std::optional<std::string> Bus::object_name(const ObjectRow &row)
{
	if (row.kind != ObjectKind::indexed)
		return row.name;
	std::optional<Device> device = first_device();
	if (!device)
		return std::nullopt;
	std::string name = row.name;
	name.replace(name.find("%d"), 2, std::to_string(device->idx));
	return name;
}

// The method in the object's signature with the fields the library sends;
// then, for a read, its reply.
void Bus::request(const RequestShape &r, const std::string &object)
{
	const Lookup &l = signature(object);
	if (l.status != UBUS_STATUS_OK)
		return; // told once, with the object
	std::string subject = object + " " + r.method;
	const blob_attr *sig = reinterpret_cast<const blob_attr *>(l.signature.data());
	size_t sent = r.fields.size();
	add("method", subject + " (" + r.name + ")", signature_mismatches(r, sig),
	    "ok (" + std::to_string(sent) + (sent == 1 ? " field)" : " fields)"));
	if (r.reply)
		reply(r, object);
}

void Bus::reply(const RequestShape &r, const std::string &object)
{
	const ReplyShape &shape = *r.reply;
	std::string subject = object + " " + r.method;
	std::string mac;
	if (!r.fields.empty()) {
		// The one read with a message asks about a device: a listed one.
		std::optional<Device> device = first_device();
		if (!device) {
			out_.push_back({"reply", subject, "not checked: the daemon lists no device", true});
			return;
		}
		mac = device->mac;
	}
	Reply answer = invoke(object, r.method, mac);
	if (answer.too_long) {
		add("reply", subject, {"longer than " + std::to_string(PELORIX_UBUS_REPLY_BYTES_MAX) + " bytes"});
		return;
	}
	RequestFailure failure = invoke_failure(answer.status);
	if (failure == RequestFailure::timeout) {
		add("reply", subject, {"no answer within " + std::to_string(PELORIX_UBUS_TIMEOUT_MS / 1000) + " s"});
		return;
	}
	if (failure != RequestFailure::none) {
		add("reply", subject, {std::string("status ") + std::to_string(answer.status) + " (" + ubus_strerror(answer.status) + ")"});
		return;
	}
	size_t read = shape.policy.size() - size_t(std::popcount(shape.unkept));
	std::vector<std::string> problems = reply_mismatches(shape, object, answer.msg());
	for (size_t i = 1; i < answer.data.size(); i++)
		for (std::string &p : reply_mismatches(shape, object, Reply::as_msg(answer.data[i])))
			if (std::find(problems.begin(), problems.end(), p) == problems.end())
				problems.push_back(std::move(p));
	add("reply", subject, problems,
	    "ok (" + std::to_string(read) + (read == 1 ? " field of " : " fields of ") + shape.record + ")");
}

// Every object of every request; an indexed one without a listed device
// is told as not checked.
void Bus::requests()
{
	for (const RequestShape &r : request_shapes)
		for (const ObjectRow &row : r.objects) {
			std::optional<std::string> object = object_name(row);
			if (!object) {
				out_.push_back({"method", std::string(row.name) + " " + r.method + " (" + r.name + ")",
						"not checked: the daemon lists no device", true});
				continue;
			}
			request(r, *object);
		}
}

} // namespace

void check_bus(const std::string &socket, std::vector<Finding> &out)
{
	if (!connect_broker(socket)) {
		out.push_back({"broker", socket, "no broker answers", false});
		return;
	}
	out.push_back({"broker", socket, "ok", true});
	Bus bus(socket, out);
	bus.requests();
}

} // namespace ctl
