/*
 * ubus client and object server over the broker's UNIX stream socket.
 *
 * Every context is independent: nothing is shared between contexts, so
 * several threads may each use their own context at once. One context is
 * used by one thread at a time. The synchronous calls (lookup, invoke,
 * add/remove object) poll the socket themselves and need no event loop;
 * an object server hands its socket to the loop with ubus_add_uloop.
 *
 * Everything read from the socket is checked before use: a message with a
 * bad header (version, length below 4 or beyond UBUS_MAX_MSGLEN) loses the
 * stream, so the context is closed and the call returns
 * UBUS_STATUS_CONNECTION_FAILED; a message with missing or mistyped
 * attributes is ignored or ends its request with an error status.
 * Valid C and C++.
 */
#ifndef LIBUBUS_H
#define LIBUBUS_H

#include <stdbool.h>
#include <stdint.h>

#include <libubox/blobmsg.h>
#include <libubox/list.h>
#include <libubox/uloop.h>

#ifdef __cplusplus
extern "C" {
#endif

#define UBUS_DEFAULT_SOCKET PELORIX_UBUS_DEFAULT_SOCKET
#define UBUS_MAX_MSGLEN 1048576

enum ubus_msg_status {
	UBUS_STATUS_OK,
	UBUS_STATUS_INVALID_COMMAND,
	UBUS_STATUS_INVALID_ARGUMENT,
	UBUS_STATUS_METHOD_NOT_FOUND,
	UBUS_STATUS_NOT_FOUND,
	UBUS_STATUS_NO_DATA,
	UBUS_STATUS_PERMISSION_DENIED,
	UBUS_STATUS_TIMEOUT,
	UBUS_STATUS_NOT_SUPPORTED,
	UBUS_STATUS_UNKNOWN_ERROR,
	UBUS_STATUS_CONNECTION_FAILED,
	UBUS_STATUS_NO_MEMORY,
	UBUS_STATUS_PARSE_ERROR,
	UBUS_STATUS_SYSTEM_ERROR,
	__UBUS_STATUS_LAST
};

/* Message types of the wire header. */
enum ubus_msg_type {
	UBUS_MSG_HELLO,
	UBUS_MSG_STATUS,
	UBUS_MSG_DATA,
	UBUS_MSG_PING,
	UBUS_MSG_LOOKUP,
	UBUS_MSG_INVOKE,
	UBUS_MSG_ADD_OBJECT,
	UBUS_MSG_REMOVE_OBJECT,
	UBUS_MSG_SUBSCRIBE,
	UBUS_MSG_UNSUBSCRIBE,
	UBUS_MSG_NOTIFY,
	UBUS_MSG_MONITOR,
	__UBUS_MSG_LAST
};

/* Attribute ids of the message payload (plain blob attributes). */
enum ubus_msg_attr {
	UBUS_ATTR_UNSPEC,
	UBUS_ATTR_STATUS,
	UBUS_ATTR_OBJPATH,
	UBUS_ATTR_OBJID,
	UBUS_ATTR_METHOD,
	UBUS_ATTR_OBJTYPE,
	UBUS_ATTR_SIGNATURE,
	UBUS_ATTR_DATA,
	UBUS_ATTR_TARGET,
	UBUS_ATTR_ACTIVE,
	UBUS_ATTR_NO_REPLY,
	UBUS_ATTR_SUBSCRIBERS,
	UBUS_ATTR_USER,
	UBUS_ATTR_GROUP,
	UBUS_ATTR_MAX
};

/* The 8-byte header in front of every message; seq and peer big-endian. */
struct ubus_msghdr {
	uint8_t version;
	uint8_t type;
	uint16_t seq;
	uint32_t peer;
} __attribute__((packed));

struct ubus_context;
struct ubus_object;
struct ubus_request;
struct ubus_request_data;
struct ubus_object_data;
struct ubus_context_impl;

typedef void (*ubus_lookup_handler_t)(struct ubus_context *ctx,
				      struct ubus_object_data *obj, void *priv);
typedef int (*ubus_handler_t)(struct ubus_context *ctx, struct ubus_object *obj,
			      struct ubus_request_data *req, const char *method,
			      struct blob_attr *msg);
typedef void (*ubus_data_handler_t)(struct ubus_request *req, int type,
				    struct blob_attr *msg);
typedef void (*ubus_complete_handler_t)(struct ubus_request *req, int ret);
typedef void (*ubus_connect_handler_t)(struct ubus_context *ctx);

struct ubus_method {
	const char *name;		/* NULL matches every method */
	ubus_handler_t handler;
	unsigned long mask;		/* policy rows in the signature; 0 = all */
	unsigned long tags;
	const struct blobmsg_policy *policy;
	int n_policy;
};

#define UBUS_METHOD(_name, _handler, _policy) \
	{ .name = _name, .handler = _handler, .mask = 0, .tags = 0, \
	  .policy = _policy, .n_policy = ARRAY_SIZE(_policy) }
#define UBUS_METHOD_MASK(_name, _handler, _policy, _mask) \
	{ .name = _name, .handler = _handler, .mask = _mask, .tags = 0, \
	  .policy = _policy, .n_policy = ARRAY_SIZE(_policy) }
#define UBUS_METHOD_NOARG(_name, _handler) \
	{ .name = _name, .handler = _handler, .mask = 0, .tags = 0, \
	  .policy = NULL, .n_policy = 0 }

struct ubus_object_type {
	const char *name;
	uint32_t id;			/* set by the broker on first registration */
	const struct ubus_method *methods;
	int n_methods;
};

#define UBUS_OBJECT_TYPE(_name, _methods) \
	{ .name = _name, .id = 0, .methods = _methods, .n_methods = ARRAY_SIZE(_methods) }

struct ubus_object {
	struct list_head list;		/* in the context's object list */
	const char *name;		/* the path; NULL for an anonymous object */
	uint32_t id;			/* set by ubus_add_object */
	const char *path;
	struct ubus_object_type *type;
	const struct ubus_method *methods;
	int n_methods;
};

/* One entry of a lookup answer; valid during the lookup callback. */
struct ubus_object_data {
	uint32_t id;
	uint32_t type_id;
	const char *path;
	struct blob_attr *signature;
};

/* An INVOKE being served; copy it with ubus_defer_request to answer later. */
struct ubus_request_data {
	uint32_t object;
	uint32_t peer;
	uint16_t seq;
	bool deferred;
	int fd;
};

/* A request this context sent and is waiting for. */
struct ubus_request {
	struct list_head list;
	int status_code;
	bool status_msg;
	bool cancelled;
	uint32_t peer;
	uint16_t seq;
	ubus_data_handler_t raw_data_cb;	/* gets the whole message payload */
	ubus_data_handler_t data_cb;		/* gets each DATA attribute */
	ubus_complete_handler_t complete_cb;
	struct ubus_context *ctx;
	void *priv;
};

struct ubus_context {
	struct uloop_fd sock;
	uint32_t local_id;		/* HELLO peer field, wire bytes as they came */
	uint16_t request_seq;
	/* Called from the event loop when the broker goes away. When unset, the
	 * socket leaves the loop and uloop_end() is called. */
	void (*connection_lost)(struct ubus_context *ctx);
	/* Stand-in only: called during a synchronous wait with the length of
	 * every message that answers no request of this context (an INVOKE
	 * while it waits, a NOTIFY, a stray reply, an unknown type), before it
	 * is dropped or queued. A non-zero return drops the connection, so the
	 * wait ends as UBUS_STATUS_CONNECTION_FAILED. */
	int (*stray_cb)(struct ubus_context *ctx, size_t len);
	struct ubus_context_impl *impl;
};

struct ubus_context *ubus_connect(const char *path);
/* Stand-in only: ubus_connect whose connect, greeting and every later wait
 * of the context (sends, lookups, invokes) end within timeout_ms from now;
 * a wait cut short ends as UBUS_STATUS_TIMEOUT. */
struct ubus_context *ubus_connect_within(const char *path, int timeout_ms);
void ubus_free(struct ubus_context *ctx);
const char *ubus_strerror(int error);

/* Synchronous, no time-out. path NULL lists every object; a trailing '*'
 * matches by prefix. Returns the final status. */
int ubus_lookup(struct ubus_context *ctx, const char *path,
		ubus_lookup_handler_t cb, void *priv);
/* Stores the id of the (last) match; id untouched when nothing matched. */
int ubus_lookup_id(struct ubus_context *ctx, const char *path, uint32_t *id);

/* Synchronous invoke; cb runs on this thread for every DATA reply, with
 * req->priv = priv. timeout in milliseconds, 0 = no limit. fd >= 0 is sent
 * along with the request and closed. */
int ubus_invoke_fd(struct ubus_context *ctx, uint32_t obj, const char *method,
		   struct blob_attr *msg, ubus_data_handler_t cb, void *priv,
		   int timeout, int fd);
int ubus_invoke(struct ubus_context *ctx, uint32_t obj, const char *method,
		struct blob_attr *msg, ubus_data_handler_t cb, void *priv,
		int timeout);
/* The invoke in two steps: sends it (0 once every byte is sent, else the
 * failure, nothing waiting), then waits for its status as ubus_invoke_fd
 * does; set req->data_cb and req->priv in between. */
int ubus_invoke_async_fd(struct ubus_context *ctx, uint32_t obj, const char *method,
			 struct blob_attr *msg, struct ubus_request *req, int fd);
int ubus_complete_request(struct ubus_context *ctx, struct ubus_request *req,
			  int timeout);
/* Ends a request still waiting, also from its own data handler: its
 * synchronous wait returns without waiting for the status. */
void ubus_abort_request(struct ubus_context *ctx, struct ubus_request *req);

int ubus_add_object(struct ubus_context *ctx, struct ubus_object *obj);
int ubus_remove_object(struct ubus_context *ctx, struct ubus_object *obj);

int ubus_send_reply(struct ubus_context *ctx, struct ubus_request_data *req,
		    struct blob_attr *msg);
void ubus_defer_request(struct ubus_context *ctx, struct ubus_request_data *req,
			struct ubus_request_data *new_req);
void ubus_complete_deferred_request(struct ubus_context *ctx,
				    struct ubus_request_data *req, int ret);

/* Hands the socket to the event loop: incoming INVOKEs are then served
 * from uloop_run. */
void ubus_add_uloop(struct ubus_context *ctx);
/* Reads and dispatches whatever is waiting on the socket, without blocking. */
void ubus_handle_event(struct ubus_context *ctx);

#ifdef __cplusplus
}
#endif

#endif
