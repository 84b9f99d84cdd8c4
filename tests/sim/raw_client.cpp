/*
 * Calls a ubus method and turns the reply into flat rows. invoke() opens its own connection,
 * resolves the object's id, encodes the fields and waits while ubus_invoke passes data messages to
 * on_data, which finds the Reply through the request's priv pointer and lets flatten() walk the
 * attributes. A failed connect or lookup throws there, while a failure of the call itself comes
 * back in status.
 */
#include "raw_client.h"

#include <cstdlib>
#include <memory>
#include <stdexcept>

extern "C" {
#include <libubox/blobmsg.h>
#include <libubus.h>
}

namespace {

// Indexed by the blobmsg type number, so the order must follow libubox's enum: STRING is 3, INT32
// is 5.
const char *const type_names[] = {
	"UNSPEC", "ARRAY", "TABLE", "STRING", "INT64", "INT32", "INT16", "INT8", "DOUBLE",
};

struct ContextCloser {
	void operator()(ubus_context *c) const { ubus_free(c); }
};
using Context = std::unique_ptr<ubus_context, ContextCloser>;

Context connect()
{
	Context ctx(ubus_connect(nullptr));
	if (!ctx)
		throw std::runtime_error("no ubus broker");
	return ctx;
}

void flatten(blob_attr *attr, const std::string &path, std::vector<sim::Field> &rows)
{
	int type = blobmsg_type(attr);
	// Checked before the type indexes type_names or the value is read. A malformed attribute gives
	// one INVALID row and its children are not visited.
	if (!blobmsg_check_attr(attr, false)) {
		rows.push_back({path, "INVALID", ""});
		return;
	}
	if (type == BLOBMSG_TYPE_TABLE || type == BLOBMSG_TYPE_ARRAY) {
		rows.push_back({path, type_names[type], ""});
		blob_attr *pos;
		size_t rem;
		int i = 0;
		blobmsg_for_each_attr(pos, attr, rem) {
			std::string child = type == BLOBMSG_TYPE_TABLE ? path + "." + blobmsg_name(pos)
								      : path + "[" + std::to_string(i++) + "]";
			flatten(pos, child, rows);
		}
		return;
	}
	// Types other than STRING and INT32 keep an empty value. INT32 is shown signed, so 0xffffffff
	// becomes "-1".
	std::string value;
	if (type == BLOBMSG_TYPE_STRING)
		value = blobmsg_get_string(attr);
	else if (type == BLOBMSG_TYPE_INT32)
		value = std::to_string(static_cast<int32_t>(blobmsg_get_u32(attr)));
	rows.push_back({path, type_names[type], value});
}

void on_data(ubus_request *req, int, blob_attr *msg)
{
	Reply &r = *static_cast<Reply *>(req->priv);
	r.bytes += blob_len(msg);
	blob_attr *pos;
	size_t rem;
	blob_for_each_attr(pos, msg, rem)
		flatten(pos, blobmsg_name(pos), r.rows);
}

} // namespace

std::optional<sim::Field> Reply::at(const std::string &path) const
{
	// The first row wins if several have the same path.
	for (const sim::Field &f : rows)
		if (f.name == path)
			return f;
	return std::nullopt;
}

Reply invoke(const std::string &object, const std::string &method,
	     const std::vector<sim::Field> &fields, int timeout_ms)
{
	Context ctx = connect();
	uint32_t id;
	if (int err = ubus_lookup_id(ctx.get(), object.c_str(), &id))
		throw std::runtime_error(object + ": " + ubus_strerror(err));
	blob_buf buf{};
	blob_buf_init(&buf, 0);
	for (const sim::Field &f : fields) {
		if (f.type == "INT32")
			blobmsg_add_u32(&buf, f.name.c_str(), static_cast<uint32_t>(std::atoi(f.value.c_str())));
		else
			blobmsg_add_string(&buf, f.name.c_str(), f.value.c_str());
	}
	Reply r;
	r.status = ubus_invoke(ctx.get(), id, method.c_str(), buf.head, on_data, &r, timeout_ms);
	blob_buf_free(&buf);
	return r;
}

int lookup(const std::string &object)
{
	Context ctx = connect();
	uint32_t id;
	return ubus_lookup_id(ctx.get(), object.c_str(), &id);
}
