/* The headers as a C program uses them: methods, policies, object type. */
#include "c_object.h"

static int c_get(struct ubus_context *ctx, struct ubus_object *obj,
		 struct ubus_request_data *req, const char *method, struct blob_attr *msg)
{
	struct blob_buf b;
	(void)obj;
	(void)method;
	/* b is on the stack, and blob_buf_init reads fields of it, so they must start as zero. */
	memset(&b, 0, sizeof(b));
	blob_buf_init(&b, 0);
	blobmsg_add_string(&b, "from", "c");
	blobmsg_add_u32(&b, "len", (uint32_t)blob_len(msg));
	ubus_send_reply(ctx, req, b.head);
	blob_buf_free(&b);
	return UBUS_STATUS_OK;
}

static const struct blobmsg_policy c_policy[] = {
	{ "idx", BLOBMSG_TYPE_INT32 },
	{ "name", BLOBMSG_TYPE_STRING },
};

/* The mask picks policy entries by bit: 1 << 1 is entry 1, so "masked" announces only "name",
   while "get" announces both and "plain" none. All three share one handler. */
static const struct ubus_method c_methods[] = {
	UBUS_METHOD("get", c_get, c_policy),
	UBUS_METHOD_MASK("masked", c_get, c_policy, 1 << 1),
	UBUS_METHOD_NOARG("plain", c_get),
};

static struct ubus_object_type c_type = UBUS_OBJECT_TYPE("c", c_methods);

struct ubus_object c_object = {
	.name = "c.obj",
	.type = &c_type,
	.methods = c_methods,
	.n_methods = ARRAY_SIZE(c_methods),
};
