// receive_laninfo_message fed a built reply the way libubus hands it over,
// and the list freed again, as every list read does.

#include "support/family.h"

#include "pelorix.h"

extern "C" {
#include <libubox/blobmsg.h>
#include <libubus.h>
}

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

// Names both the reply's array and the request's obj_name, so the two agree.
constexpr char object[] = "dralod.laninfo";

// A reply with n device tables of every field the daemon sends.
class LanReply {
public:
	// Builds the whole reply once, so the timed code only reads it. The tables are appended while
	// the array is open, which makes them its elements.
	explicit LanReply(int n)
	{
		blob_buf_init(&buf_, 0);
		void *array = blobmsg_open_array(&buf_, object);
		for (int i = 1; i <= n; i++)
			add_device(i);
		blobmsg_close_array(&buf_, array);
	}
	~LanReply() { blob_buf_free(&buf_); }
	LanReply(const LanReply &) = delete;
	LanReply &operator=(const LanReply &) = delete;

	blob_attr *msg() const { return buf_.head; }

private:
	void add_device(int i)
	{
		char mac[32], host[32], ip[32];
		// The index fills the last two bytes, so addresses stay distinct up to i = 65535: i = 256
		// ends in 01:00.
		std::snprintf(mac, sizeof mac, "5E:11:A0:3B:%02X:%02X", i / 256, i % 256);
		std::snprintf(host, sizeof host, "device-%03d", i);
		std::snprintf(ip, sizeof ip, "192.168.%d.%d", 10 + i / 200, 2 + i % 200);
		void *t = blobmsg_open_table(&buf_, nullptr);
		blobmsg_add_u32(&buf_, "idx", uint32_t(i));
		blobmsg_add_string(&buf_, "mac", mac);
		blobmsg_add_u32(&buf_, "connecttype", 1);
		blobmsg_add_u32(&buf_, "usbandwidth", 0);
		blobmsg_add_u32(&buf_, "dsbandwidth", 0);
		blobmsg_add_string(&buf_, "hostname", host);
		blobmsg_add_u32(&buf_, "internetaccess", 2);
		blobmsg_add_u32(&buf_, "storageaccess", 1);
		blobmsg_add_string(&buf_, "ipaddr", ip);
		blobmsg_add_string(&buf_, "model", "Phone");
		blobmsg_add_string(&buf_, "band", "2.4G");
		blobmsg_add_u32(&buf_, "active", 1);
		blobmsg_add_u32(&buf_, "port", 0);
		blobmsg_add_string(&buf_, "uploadspeed", "1520");
		blobmsg_add_string(&buf_, "downloadspeed", "20480");
		blobmsg_add_string(&buf_, "packetssent", "183022");
		blobmsg_add_string(&buf_, "packetsreceived", "290114");
		blobmsg_add_u32(&buf_, "crcerror", 0);
		blobmsg_add_u32(&buf_, "negorate", 866);
		blobmsg_add_string(&buf_, "bytessent", "48211934");
		blobmsg_add_string(&buf_, "bytesreceived", "391022871");
		blobmsg_close_table(&buf_, t);
	}

	blob_buf buf_ = {};
};

// Returns the number of entries the handler linked. The list is gone again on return, so one
// message can be parsed any number of times.
int parse_and_free(blob_attr *msg)
{
	UbusRequest request = {};
	request.obj_name = object;
	request.method = "list";
	request.handler = receive_laninfo_message;
	// A head that points at itself is an empty list, and the count below ends when the walk comes
	// back to it.
	pelorix_list_head head = {&head, &head};
	ReplyContext reply = {&request, &head};
	ubus_request req = {};
	// The handler gets no list argument; it reaches the request and the list head through priv.
	req.priv = &reply;
	receive_laninfo_message(&req, 2, msg);
	int n = 0;
	for (pelorix_list_head *p = head.next; p != &head; p = p->next)
		n++;
	del_all_laninfo_list(&head);
	return n;
}

void laninfo_parse(benchmark::State &state)
{
	int devices = int(state.range(0));
	LanReply reply(devices);
	// One untimed run first, so that a parse that loses devices is reported as an error instead of
	// being timed.
	if (parse_and_free(reply.msg()) != devices) {
		state.SkipWithError("the handler did not list every device");
		return;
	}
	for (auto _ : state)
		benchmark::DoNotOptimize(parse_and_free(reply.msg()));
	state.counters["entries"] = double(devices);
	state.counters["reply_bytes"] = double(blob_pad_len(reply.msg()));
}
BENCHMARK(laninfo_parse)->Name("list/receive_laninfo_message+free")->ArgName("devices")
	->Arg(40)->Arg(256)->Unit(benchmark::kMicrosecond);

const bool registered = [] {
	// Static, so the captureless lambdas below can use both replies long after this initializer
	// has returned.
	static const LanReply page(40), full(256);
	bench::FamilyRig rig;
	rig.ready = [](benchmark::State &) { return true; };
	bench::register_families(rig, {
		{"list receive_laninfo_message 40", [] { return parse_and_free(page.msg()) == 40; }},
		{"list receive_laninfo_message 256", [] { return parse_and_free(full.msg()) == 256; }},
	});
	return true;
}();

} // namespace
