// ubus-test-server -s SOCKET SET...: an object server on our libubus with
// the objects the socket tests talk to. Sets:
//   srv   "dralod.neighbourinfo" and "dralod.devinfo", method "get"
//   test  "test.obj" (defer, die, two, fail, empty, emptytable, echo, types,
//         deep), "test.shared1"/"test.shared2" sharing one type, then
//         "test.temp" added and removed and a second "test.obj" refused
// Writes "ready" and a newline on stdout once registered, then serves until
// the broker goes away or SIGTERM.
// Headers before 2020 declare no C linkage themselves.
extern "C" {
#include <libubus.h>
}

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

// State of a call that is answered later. It is allocated per request and, once the timer is set,
// belongs to that timer until finish_deferred frees it.
struct Deferred {
	uloop_timeout timer;	// first: the callback gets this pointer
	ubus_context *ctx;
	ubus_request_data req;
	uint32_t ms;
};

// Shared by all handlers, which works because they run one at a time on the loop thread. Each
// handler must call blob_buf_init before filling it, or the previous answer would still be inside.
blob_buf reply;

// Sends the data before the status is returned, since the status ends the call. This is also how a
// failing method can still deliver data.
int reply_and_return(ubus_context *ctx, ubus_request_data *req, int status)
{
	ubus_send_reply(ctx, req, reply.head);
	return status;
}

int devinfo_get(ubus_context *ctx, ubus_object *, ubus_request_data *req, const char *, blob_attr *)
{
	blob_buf_init(&reply, 0);
	void *t = blobmsg_open_table(&reply, "dralod.devinfo");
	blobmsg_add_string(&reply, "sn", "SN12345");
	blobmsg_add_string(&reply, "mac", "00:1a:2b:3c:4d:5e");
	blobmsg_add_u32(&reply, "x", 5);
	// The table's length is settled only when it is closed, so this has to come before sending.
	blobmsg_close_table(&reply, t);
	return reply_and_return(ctx, req, UBUS_STATUS_OK);
}

int neighbourinfo_get(ubus_context *ctx, ubus_object *, ubus_request_data *req, const char *,
		      blob_attr *)
{
	struct Row {
		const char *band;
		int32_t rssi;
	};
	static const Row rows[] = {{"2.4G", -70}, {"2.4G", -40}, {"5G", -55}};
	blob_buf_init(&reply, 0);
	void *a = blobmsg_open_array(&reply, "dralod.neighbourinfo");
	for (const Row &r : rows) {
		// Array elements have no names, hence the null.
		void *t = blobmsg_open_table(&reply, nullptr);
		blobmsg_add_string(&reply, "band", r.band);
		// Holds a two-byte UTF-8 character, so text outside ASCII passes through as well.
		blobmsg_add_string(&reply, "ssid", "Net-\xc3\xa9");
		blobmsg_add_string(&reply, "bssid", "00:11:22:33:44:55");
		blobmsg_add_string(&reply, "networktype", "infra");
		blobmsg_add_u32(&reply, "channel", 6);
		// The cast keeps the bits of the negative value: -70 goes out as 0xffffffba.
		blobmsg_add_u32(&reply, "rssi", uint32_t(r.rssi));
		blobmsg_add_string(&reply, "standard", "bgn");
		blobmsg_close_table(&reply, t);
	}
	blobmsg_close_array(&reply, a);
	return reply_and_return(ctx, req, UBUS_STATUS_OK);
}

void finish_deferred(uloop_timeout *t)
{
	// Takes ownership back from the timer, so the request is freed on return, after its last use
	// below.
	std::unique_ptr<Deferred> d(reinterpret_cast<Deferred *>(t));
	blob_buf_init(&reply, 0);
	blobmsg_add_string(&reply, "late", "yes");
	blobmsg_add_u32(&reply, "ms", d->ms);
	ubus_send_reply(d->ctx, &d->req, reply.head);
	// Ends the call for the waiting client, so it must follow the reply.
	ubus_complete_deferred_request(d->ctx, &d->req, UBUS_STATUS_OK);
}

const blobmsg_policy defer_policy[] = {{"ms", BLOBMSG_TYPE_INT32}};

// Answers after "ms" milliseconds; without "ms", never.
int test_defer(ubus_context *ctx, ubus_object *, ubus_request_data *req, const char *,
	       blob_attr *msg)
{
	blob_attr *ms;
	// Leaves ms null when the argument is absent or not a 32-bit integer.
	blobmsg_parse(defer_policy, 1, &ms, blob_data(msg), blob_len(msg));
	auto *d = new Deferred{};
	d->ctx = ctx;
	// From here the request lives on in d->req, and the status returned by this handler no longer
	// ends the call.
	ubus_defer_request(ctx, req, &d->req);
	if (!ms)
		return UBUS_STATUS_OK;	// held until the process ends
	d->ms = blobmsg_get_u32(ms);
	d->timer.cb = finish_deferred;
	uloop_timeout_set(&d->timer, int(d->ms));
	return UBUS_STATUS_OK;
}

int test_die(ubus_context *, ubus_object *, ubus_request_data *, const char *, blob_attr *)
{
	// Leaves at once without sending a status or freeing the context, so the caller loses the
	// owner in the middle of its call. The exit code is still 0.
	_exit(0);
}

int test_two(ubus_context *ctx, ubus_object *, ubus_request_data *req, const char *, blob_attr *)
{
	for (uint32_t part = 1; part <= 2; part++) {
		// Restarts the buffer for each part, so the second reply holds only part 2.
		blob_buf_init(&reply, 0);
		blobmsg_add_u32(&reply, "part", part);
		ubus_send_reply(ctx, req, reply.head);
	}
	return UBUS_STATUS_OK;
}

int test_fail(ubus_context *ctx, ubus_object *, ubus_request_data *req, const char *, blob_attr *)
{
	blob_buf_init(&reply, 0);
	blobmsg_add_string(&reply, "error", "bad");
	return reply_and_return(ctx, req, UBUS_STATUS_INVALID_ARGUMENT);
}

// Sends no data, so the caller sees just the status; the next handler sends a reply that has no
// members.
int test_empty(ubus_context *, ubus_object *, ubus_request_data *, const char *, blob_attr *)
{
	return UBUS_STATUS_OK;
}

int test_emptytable(ubus_context *ctx, ubus_object *, ubus_request_data *req, const char *,
		    blob_attr *)
{
	blob_buf_init(&reply, 0);
	return reply_and_return(ctx, req, UBUS_STATUS_OK);
}

// Sends the arguments back as they came.
int test_echo(ubus_context *ctx, ubus_object *, ubus_request_data *req, const char *,
	      blob_attr *msg)
{
	ubus_send_reply(ctx, req, msg);
	return UBUS_STATUS_OK;
}

int test_types(ubus_context *ctx, ubus_object *, ubus_request_data *req, const char *,
	       blob_attr *)
{
	// One member of each kind, with negative values given as bit patterns: -2 in 16 bits is
	// 0xfffe.
	blob_buf_init(&reply, 0);
	blobmsg_add_string(&reply, "str", "plain");
	blobmsg_add_u32(&reply, "neg", uint32_t(-70));
	blobmsg_add_u16(&reply, "i16", uint16_t(-2));
	blobmsg_add_u64(&reply, "i64", 0x0102030405060708ull);
	blobmsg_add_u8(&reply, "t", 1);
	blobmsg_add_double(&reply, "dbl", 3.5);
	// A member with a name and type but no value bytes.
	blobmsg_add_field(&reply, BLOBMSG_TYPE_UNSPEC, "nul", nullptr, 0);
	void *a = blobmsg_open_array(&reply, "arr");
	blobmsg_add_u32(&reply, nullptr, 1);
	blobmsg_close_array(&reply, a);
	return reply_and_return(ctx, req, UBUS_STATUS_OK);
}

int test_deep(ubus_context *ctx, ubus_object *, ubus_request_data *req, const char *, blob_attr *)
{
	// Nests tables d1 to d18 with the leaf inside the innermost one.
	constexpr int depth = 18;
	void *cookies[depth];
	blob_buf_init(&reply, 0);
	for (int i = 0; i < depth; i++)
		cookies[i] = blobmsg_open_table(&reply, ("d" + std::to_string(i + 1)).c_str());
	blobmsg_add_u32(&reply, "leaf", 1);
	// Tables are closed from the inside out, because the length of each outer table includes the
	// inner ones.
	for (int i = depth - 1; i >= 0; i--)
		blobmsg_close_table(&reply, cookies[i]);
	return reply_and_return(ctx, req, UBUS_STATUS_OK);
}

const blobmsg_policy echo_policy[] = {
	{"sn", BLOBMSG_TYPE_STRING},
	{"idx", BLOBMSG_TYPE_INT32},
	{"on", BLOBMSG_TYPE_BOOL},
};

const ubus_method devinfo_methods[] = {UBUS_METHOD_NOARG("get", devinfo_get)};
const ubus_method neighbourinfo_methods[] = {UBUS_METHOD_NOARG("get", neighbourinfo_get)};
// The order here is the order in the registered signature, which the tests compare exactly.
const ubus_method test_methods[] = {
	UBUS_METHOD("defer", test_defer, defer_policy),
	UBUS_METHOD_NOARG("die", test_die),
	UBUS_METHOD_NOARG("two", test_two),
	UBUS_METHOD_NOARG("fail", test_fail),
	UBUS_METHOD_NOARG("empty", test_empty),
	UBUS_METHOD_NOARG("emptytable", test_emptytable),
	UBUS_METHOD("echo", test_echo, echo_policy),
	UBUS_METHOD_NOARG("types", test_types),
	UBUS_METHOD_NOARG("deep", test_deep),
};
const ubus_method shared_methods[] = {UBUS_METHOD_NOARG("empty", test_empty)};

// By field, not UBUS_OBJECT_TYPE: its designators follow the struct's order
// only in the headers of 2024-06 on, which C++ insists on.
template <size_t N>
ubus_object_type object_type(const char *name, const ubus_method (&methods)[N])
{
	ubus_object_type type = {};
	type.name = name;
	type.methods = methods;
	type.n_methods = N;
	return type;
}

ubus_object_type devinfo_type = object_type("devinfo", devinfo_methods);
ubus_object_type neighbourinfo_type = object_type("neighbourinfo", neighbourinfo_methods);
ubus_object_type test_type = object_type("test", test_methods);
ubus_object_type shared_type = object_type("shared", shared_methods);

// Methods are taken from the type, so an object and its registered signature cannot differ.
ubus_object object(const char *name, ubus_object_type *type)
{
	ubus_object obj = {};
	obj.name = name;
	obj.type = type;
	obj.methods = type->methods;
	obj.n_methods = type->n_methods;
	return obj;
}

// These objects read their types while being initialised, so the types have to stay above them in
// this file.
ubus_object neighbourinfo = object("dralod.neighbourinfo", &neighbourinfo_type);
ubus_object devinfo = object("dralod.devinfo", &devinfo_type);
ubus_object test_obj = object("test.obj", &test_type);
ubus_object shared1 = object("test.shared1", &shared_type);
// Points at the same type as shared1, so the type id obtained by the first registration is used
// again.
ubus_object shared2 = object("test.shared2", &shared_type);
ubus_object temp = object("test.temp", &shared_type);
ubus_object duplicate = object("test.obj", &shared_type);

// A refusal can be the wanted outcome: the call counts as good when rc equals want, and any other
// result is printed.
bool add(ubus_context *ctx, ubus_object *obj, int want = UBUS_STATUS_OK)
{
	int rc = ubus_add_object(ctx, obj);
	if (rc == want)
		return true;
	std::fprintf(stderr, "ubus-test-server: add %s -> %d (%s)\n", obj->name, rc, ubus_strerror(rc));
	return false;
}

bool register_set(ubus_context *ctx, const std::string &set)
{
	if (set == "srv")
		return add(ctx, &neighbourinfo) && add(ctx, &devinfo);
	// The chain stops at the first step that fails, and its order matters: test.temp must exist
	// before it is removed, and the duplicate is refused only because test.obj is already there.
	if (set == "test")
		return add(ctx, &test_obj) && add(ctx, &shared1) && add(ctx, &shared2) &&
		       add(ctx, &temp) && ubus_remove_object(ctx, &temp) == UBUS_STATUS_OK &&
		       add(ctx, &duplicate, UBUS_STATUS_INVALID_ARGUMENT);
	std::fprintf(stderr, "ubus-test-server: unknown set %s\n", set.c_str());
	return false;
}

} // namespace

int main(int argc, char **argv)
{
	const char *path = nullptr;
	int opt;
	while ((opt = getopt(argc, argv, "s:")) != -1) {
		if (opt != 's')
			return 2;
		path = optarg;
	}
	ubus_context *ctx = ubus_connect(path);
	if (!ctx) {
		std::fprintf(stderr, "ubus-test-server: cannot connect\n");
		return 1;
	}
	// Sets are registered in command-line order, and a failure ends the program before it reports
	// ready.
	for (int i = optind; i < argc; i++) {
		if (!register_set(ctx, argv[i]))
			return 1;
	}
	std::printf("ready\n");
	// Output to a pipe is buffered, so without the flush a parent waiting for this line would not
	// see it while the loop runs.
	std::fflush(stdout);
	// Registration above waits for its own answers; from here the loop takes over the connection
	// and runs the handlers.
	ubus_add_uloop(ctx);
	uloop_run();
	ubus_free(ctx);
	blob_buf_free(&reply);
	return 0;
}
