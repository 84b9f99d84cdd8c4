// Object server side: registration, serving INVOKEs and sending replies.
#include "ubus_internal.h"

#include <cstring>

using namespace ubus_impl;

namespace {

// One table per method, one INT32 per policy row holding its blobmsg type.
void put_signature(blob_buf *b, const ubus_object_type *type)
{
	void *sig = blob_nest_start(b, UBUS_ATTR_SIGNATURE);
	for (int i = 0; i < type->n_methods; i++) {
		const ubus_method &m = type->methods[i];
		void *tbl = blobmsg_open_table(b, m.name);
		for (int j = 0; j < m.n_policy; j++) {
			// A zero mask announces every policy row; otherwise bit j decides on row j, so mask
			// 0x5 over three rows announces rows 0 and 2.
			if (m.mask && !(m.mask & (1ul << j)))
				continue;
			blobmsg_add_u32(b, m.policy[j].name, m.policy[j].type);
		}
		blobmsg_close_table(b, tbl);
	}
	blob_nest_end(b, sig);
}

// Copies the ids the broker hands back into the object being registered.
void on_add_data(ubus_request *req, int, blob_attr *head)
{
	// The callback is handed only a payload head, so it is loaded into a local Message to get a
	// parsed attribute table. Those pointers lead into msg.words and end with this call, hence the
	// ids are copied out.
	Message msg;
	load_payload(msg, head);
	auto *obj = static_cast<ubus_object *>(req->priv);
	if (msg.attr[UBUS_ATTR_OBJID])
		obj->id = blob_get_u32(msg.attr[UBUS_ATTR_OBJID]);
	// Once the id is nonzero, later objects of this type are registered by id instead of by
	// signature.
	if (msg.attr[UBUS_ATTR_OBJTYPE] && obj->type)
		obj->type->id = blob_get_u32(msg.attr[UBUS_ATTR_OBJTYPE]);
}

void on_remove_data(ubus_request *req, int, blob_attr *head)
{
	Message msg;
	load_payload(msg, head);
	auto *obj = static_cast<ubus_object *>(req->priv);
	// The type lost its last object, so its id is gone too.
	if (msg.attr[UBUS_ATTR_OBJTYPE] && obj->type)
		obj->type->id = 0;
}

ubus_object *find_object(ubus_context *ctx, uint32_t id)
{
	ubus_object *obj;
	list_for_each_entry(obj, &ctx->impl->objects, list) {
		if (obj->id == id)
			return obj;
	}
	return nullptr;
}

// The first match in table order wins. An entry without a name matches whatever is asked for, so
// it works as a catch-all and hides the entries after it.
const ubus_method *find_method(const ubus_object *obj, const char *name)
{
	for (int i = 0; i < obj->n_methods; i++) {
		const ubus_method &m = obj->methods[i];
		if (!m.name || std::strcmp(m.name, name) == 0)
			return &m;
	}
	return nullptr;
}

// Rebuilds the context's shared out buffer, so a message still being built there is lost. From req
// it needs just object, seq and peer, which is why a deferred copy serves as well as the original.
int send_status(ubus_context *ctx, const ubus_request_data *req, int status)
{
	blob_buf *b = &ctx->impl->out;
	blob_buf_init(b, 0);
	blob_put_int32(b, UBUS_ATTR_STATUS, uint32_t(status));
	blob_put_int32(b, UBUS_ATTR_OBJID, req->object);
	return send_message(ctx, UBUS_MSG_STATUS, req->seq, req->peer, b->head);
}

// Sends a request and waits for its STATUS; raw_cb sees each DATA.
int run_request(ubus_context *ctx, uint8_t type, ubus_data_handler_t raw_cb, void *priv)
{
	ubus_request req = {};
	req.raw_data_cb = raw_cb;
	req.priv = priv;
	// Must come before the send, because the message carries the sequence number assigned here.
	start_request(ctx, &req, 0);
	int rc = send_message(ctx, type, req.seq, 0, ctx->impl->out.head);
	if (rc != UBUS_STATUS_OK) {
		finish_request(&req, rc);
		return rc;
	}
	return wait_request(ctx, &req, 0);
}

} // namespace

namespace ubus_impl {

void serve_invoke(ubus_context *ctx, Message &msg)
{
	ubus_request_data req = {};
	req.peer = msg.peer;
	req.seq = msg.seq;
	req.fd = -1;
	blob_attr *id = msg.attr[UBUS_ATTR_OBJID];
	// Without an OBJID no lookup is made and the caller gets NOT_FOUND.
	if (id)
		req.object = blob_get_u32(id);
	ubus_object *obj = id ? find_object(ctx, req.object) : nullptr;
	if (!obj) {
		send_status(ctx, &req, UBUS_STATUS_NOT_FOUND);
		return;
	}
	blob_attr *method = msg.attr[UBUS_ATTR_METHOD];
	blob_attr *data = msg.attr[UBUS_ATTR_DATA];
	if (!method || !data) {
		send_status(ctx, &req, UBUS_STATUS_INVALID_ARGUMENT);
		return;
	}
	const char *name = blob_get_string(method);
	const ubus_method *m = find_method(obj, name);
	if (!m) {
		send_status(ctx, &req, UBUS_STATUS_METHOD_NOT_FOUND);
		return;
	}
	// The handler may send DATA replies before it returns; the STATUS that ends the call follows
	// them. req lives on this stack, so a handler that answers later has to take a copy through
	// ubus_defer_request(). obj is not used after this call.
	int ret = m->handler ? m->handler(ctx, obj, &req, name, data) : UBUS_STATUS_NOT_SUPPORTED;
	if (!req.deferred)
		send_status(ctx, &req, ret);
}

} // namespace ubus_impl

int ubus_add_object(struct ubus_context *ctx, struct ubus_object *obj)
{
	blob_buf *b = &ctx->impl->out;
	blob_buf_init(b, 0);
	if (obj->name)
		blob_put_string(b, UBUS_ATTR_OBJPATH, obj->name);
	if (obj->type && obj->type->id)
		blob_put_int32(b, UBUS_ATTR_OBJTYPE, obj->type->id);
	else if (obj->type)
		put_signature(b, obj->type);
	// Zero marks the id as not yet assigned: if on_add_data finds no OBJID, the check below
	// reports NO_DATA and the object is not linked.
	obj->id = 0;
	int rc = run_request(ctx, UBUS_MSG_ADD_OBJECT, on_add_data, obj);
	if (rc != UBUS_STATUS_OK)
		return rc;
	if (!obj->id)
		return UBUS_STATUS_NO_DATA;
	list_add_tail(&obj->list, &ctx->impl->objects);
	return UBUS_STATUS_OK;
}

int ubus_remove_object(struct ubus_context *ctx, struct ubus_object *obj)
{
	blob_buf *b = &ctx->impl->out;
	blob_buf_init(b, 0);
	blob_put_int32(b, UBUS_ATTR_OBJID, obj->id);
	int rc = run_request(ctx, UBUS_MSG_REMOVE_OBJECT, on_remove_data, obj);
	if (rc != UBUS_STATUS_OK)
		return rc;
	// Unlinks only an object that is really on this context's list. The lookup goes by id, so it
	// has to run before the id is cleared.
	if (find_object(ctx, obj->id) == obj)
		list_del_init(&obj->list);
	obj->id = 0;
	return UBUS_STATUS_OK;
}

int ubus_send_reply(struct ubus_context *ctx, struct ubus_request_data *req,
		    struct blob_attr *msg)
{
	blob_buf *b = &ctx->impl->out;
	blob_buf_init(b, 0);
	blob_put_int32(b, UBUS_ATTR_OBJID, req->object);
	// Only the contents of msg are wrapped into the DATA attribute, not its own header. A null msg
	// becomes an empty DATA.
	if (!blob_put(b, UBUS_ATTR_DATA, msg ? blob_data(msg) : nullptr, msg ? blob_len(msg) : 0))
		return UBUS_STATUS_NO_DATA;
	int rc = send_message(ctx, UBUS_MSG_DATA, req->seq, req->peer, b->head);
	return rc == UBUS_STATUS_OK ? UBUS_STATUS_OK : UBUS_STATUS_NO_DATA;
}

// The copy is taken before the flag is set, so new_req does not inherit the mark made here. The
// flag on req keeps serve_invoke() from sending STATUS when the handler returns;
// ubus_complete_deferred_request() sends it later from the copy.
void ubus_defer_request(struct ubus_context *, struct ubus_request_data *req,
			struct ubus_request_data *new_req)
{
	*new_req = *req;
	req->deferred = true;
}

void ubus_complete_deferred_request(struct ubus_context *ctx,
				    struct ubus_request_data *req, int ret)
{
	send_status(ctx, req, ret);
}
