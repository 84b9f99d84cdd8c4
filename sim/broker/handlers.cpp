// What the broker does with each message type. Its own answers copy seq
// and peer from the request header.
#include "broker.h"

#include <cstring>

namespace {

uint32_t u32(const blob_attr *a)
{
	return blob_get_u32(a);
}

// Method entries must be named blobmsg attributes; they are kept verbatim.
bool signature_acceptable(blob_attr *sig)
{
	blob_attr *cur;
	size_t rem;
	blob_for_each_attr(cur, sig, rem) {
		if (!blobmsg_check_attr(cur, true))
			return false;
	}
	return true;
}

} // namespace

void Broker::handle(Client &c, Frame &f)
{
	switch (f.type) {
	case UBUS_MSG_PING:
		handle_ping(c, f);
		break;
	case UBUS_MSG_LOOKUP:
		handle_lookup(c, f);
		break;
	case UBUS_MSG_INVOKE:
		handle_invoke(c, f);
		break;
	case UBUS_MSG_STATUS:
	case UBUS_MSG_DATA:
		handle_reply(c, f);
		break;
	case UBUS_MSG_ADD_OBJECT:
		handle_add_object(c, f);
		break;
	case UBUS_MSG_REMOVE_OBJECT:
		handle_remove_object(c, f);
		break;
	case UBUS_MSG_SUBSCRIBE:
	case UBUS_MSG_UNSUBSCRIBE:
	case UBUS_MSG_NOTIFY:
		reply_status(c, f, UBUS_STATUS_NOT_SUPPORTED);
		break;
	default:
		reply_status(c, f, UBUS_STATUS_INVALID_COMMAND);
		break;
	}
}

void Broker::reply_status(Client &c, const Frame &f, int status)
{
	blob_buf_init(&buf_, 0);
	blob_put_int32(&buf_, UBUS_ATTR_STATUS, uint32_t(status));
	send(c, UBUS_MSG_STATUS, f.seq, f.peer, buf_.head);
}

void Broker::handle_ping(Client &c, Frame &f)
{
	send(c, UBUS_MSG_DATA, f.seq, f.peer, f.head());
	reply_status(c, f, UBUS_STATUS_OK);
}

void Broker::send_object(Client &c, const Frame &f, const Object &obj)
{
	blob_buf_init(&buf_, 0);
	blob_put_string(&buf_, UBUS_ATTR_OBJPATH, obj.path.c_str());
	blob_put_int32(&buf_, UBUS_ATTR_OBJID, obj.id);
	blob_put_int32(&buf_, UBUS_ATTR_OBJTYPE, obj.type->id);
	blob_put(&buf_, UBUS_ATTR_SIGNATURE, obj.type->signature.data(),
		 unsigned(obj.type->signature.size()));
	send(c, UBUS_MSG_DATA, f.seq, f.peer, buf_.head);
}

// Exact path, "prefix*", or no path for everything. Objects without a
// type count as found but are never listed.
void Broker::handle_lookup(Client &c, Frame &f)
{
	blob_attr *pa = f.attr[UBUS_ATTR_OBJPATH];
	std::string path = pa ? blob_get_string(pa) : "";
	if (pa && path.empty()) {
		reply_status(c, f, UBUS_STATUS_INVALID_ARGUMENT);
		return;
	}
	bool prefix = !pa || path.back() == '*';
	if (prefix && pa)
		path.pop_back();
	bool found = false;
	auto it = prefix ? paths_.lower_bound(path) : paths_.find(path);
	for (; it != paths_.end(); ++it) {
		if (prefix ? it->first.compare(0, path.size(), path) != 0 : it->first != path)
			break;
		found = true;
		if (it->second->type)
			send_object(c, f, *it->second);
		if (!prefix)
			break;
	}
	reply_status(c, f, found || !pa ? UBUS_STATUS_OK : UBUS_STATUS_NOT_FOUND);
}

// Passed on to the owner with the caller's seq and the caller's id as peer.
void Broker::handle_invoke(Client &c, Frame &f)
{
	blob_attr *id = f.attr[UBUS_ATTR_OBJID];
	blob_attr *method = f.attr[UBUS_ATTR_METHOD];
	if (!id || !method) {
		reply_status(c, f, UBUS_STATUS_INVALID_ARGUMENT);
		return;
	}
	auto it = objects_.find(u32(id));
	if (it == objects_.end()) {
		reply_status(c, f, UBUS_STATUS_NOT_FOUND);
		return;
	}
	blob_buf_init(&buf_, 0);
	blob_put_int32(&buf_, UBUS_ATTR_OBJID, u32(id));
	blob_put_string(&buf_, UBUS_ATTR_METHOD, blob_get_string(method));
	blob_put_string(&buf_, UBUS_ATTR_USER, c.user.c_str());
	blob_put_string(&buf_, UBUS_ATTR_GROUP, c.group.c_str());
	if (blob_attr *data = f.attr[UBUS_ATTR_DATA])
		blob_put(&buf_, UBUS_ATTR_DATA, blob_data(data), unsigned(blob_len(data)));
	// What the owner could not accept is refused here rather than sent.
	if (((blob_raw_len(buf_.head) + 3) & ~size_t(3)) > UBUS_MAX_MSGLEN) {
		reply_status(c, f, UBUS_STATUS_INVALID_ARGUMENT);
		return;
	}
	send(*it->second->owner, UBUS_MSG_INVOKE, f.seq, c.id, buf_.head);
}

// An owner's DATA or STATUS goes to the caller named in the peer field,
// with peer replaced by the object id. Anything that does not add up is
// dropped without an answer.
void Broker::handle_reply(Client &c, Frame &f)
{
	blob_attr *id = f.attr[UBUS_ATTR_OBJID];
	if (!id)
		return;
	if (f.type == UBUS_MSG_STATUS ? !f.attr[UBUS_ATTR_STATUS] : !f.attr[UBUS_ATTR_DATA])
		return;
	auto obj = objects_.find(u32(id));
	if (obj == objects_.end() || obj->second->owner != &c)
		return;
	auto caller = clients_.find(f.peer);
	if (caller == clients_.end())
		return;
	send(*caller->second, f.type, f.seq, u32(id), f.head());
}

void Broker::handle_add_object(Client &c, Frame &f)
{
	blob_attr *pa = f.attr[UBUS_ATTR_OBJPATH];
	blob_attr *sig = f.attr[UBUS_ATTR_SIGNATURE];
	blob_attr *ta = f.attr[UBUS_ATTR_OBJTYPE];
	std::string path = pa ? blob_get_string(pa) : "";
	if ((pa && path.empty()) || paths_.count(path) ||
	    (!ta && sig && !signature_acceptable(sig))) {
		reply_status(c, f, UBUS_STATUS_INVALID_ARGUMENT);
		return;
	}
	ObjectType *type = nullptr;
	bool new_type = false;
	if (ta) {
		auto it = types_.find(u32(ta));
		if (it != types_.end())
			type = it->second.get();
	} else if (sig) {
		type = add_type(sig);
		new_type = true;
	}
	Object *obj = add_object(c, path, type);

	blob_buf_init(&buf_, 0);
	blob_put_int32(&buf_, UBUS_ATTR_OBJID, obj->id);
	if (new_type)
		blob_put_int32(&buf_, UBUS_ATTR_OBJTYPE, type->id);
	send(c, UBUS_MSG_DATA, f.seq, f.peer, buf_.head);
	reply_status(c, f, UBUS_STATUS_OK);
}

void Broker::handle_remove_object(Client &c, Frame &f)
{
	blob_attr *id = f.attr[UBUS_ATTR_OBJID];
	if (!id) {
		reply_status(c, f, UBUS_STATUS_INVALID_ARGUMENT);
		return;
	}
	auto it = objects_.find(u32(id));
	if (it == objects_.end()) {
		reply_status(c, f, UBUS_STATUS_NOT_FOUND);
		return;
	}
	if (it->second->owner != &c) {
		reply_status(c, f, UBUS_STATUS_PERMISSION_DENIED);
		return;
	}
	uint32_t obj_id = it->second->id;
	uint32_t type_id = it->second->type ? it->second->type->id : 0;
	bool type_gone = remove_object(it->second.get());

	blob_buf_init(&buf_, 0);
	blob_put_int32(&buf_, UBUS_ATTR_OBJID, obj_id);
	if (type_gone)
		blob_put_int32(&buf_, UBUS_ATTR_OBJTYPE, type_id);
	send(c, UBUS_MSG_DATA, f.seq, f.peer, buf_.head);
	reply_status(c, f, UBUS_STATUS_OK);
}
