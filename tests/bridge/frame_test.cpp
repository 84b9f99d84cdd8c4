/*
 * Checks the parts of the bridge that work without a broker: the table of object names, the null
 * check on arguments, the request runner's early failures and the message buffer kept per thread.
 * The table tests compare lookups by index with a list of expected names, and then fill a number
 * into a name. The runner tests capture what is printed, since the exact trace shows where a
 * request stopped. The buffer test runs two threads in lockstep, so that a shared buffer would
 * show.
 */
#include "reply.h"

#include <gtest/gtest.h>

#include <barrier>
#include <cstring>
#include <thread>

using namespace bridge_test;

namespace {

// Position is the object index, so a row added to the table needs its name here at the same place:
// the loop below reads this array up to PELORIX_OBJ_COUNT.
const char *const names[] = {
	"", "dralod", "dralod.devinfo", "dralod.laninfo", "dralod.laninfo.%d",
	"dralod.waninfo", "dralod.wifi.1.ap", "dralod.wifi.2.ap", "dralod.ledswitch",
	"dralod.usb.samba", "dralod.wifi", "dralod.wifi.1.ap.1", "dralod.wifi.2.ap.1",
	"dralod.wifi.1.ap.4", "dralod.wifi.2.ap.4", "dralod.wifi.1", "dralod.wifi.2",
	"dralod.wifi.blacklist", "dralod.neighbourinfo", "dralod.vorna.mf",
};

TEST(ObjectTable, EveryRowByIndex)
{
	for (uint32_t i = 0; i < PELORIX_OBJ_COUNT; i++) {
		SCOPED_TRACE(i);
		ASSERT_NE(get_vorna_string(i), nullptr);
		EXPECT_STREQ(get_vorna_string(i), names[i]);
	}
	EXPECT_STREQ(get_vorna_string(PELORIX_OBJ_VORNA_MF), "dralod.vorna.mf");
	EXPECT_STREQ(get_vorna_string(PELORIX_OBJ_LANINFO_IDX), "dralod.laninfo.%d");
}

TEST(ObjectTable, IndexPastTheTableIsRefused)
{
	// 20 is the first index past the last row, 19. The two largest values would turn negative if
	// the bound were checked on a signed copy.
	for (uint32_t i : {20u, 21u, 1000u, 0x80000000u, 0xffffffffu})
		EXPECT_EQ(get_vorna_string(i), nullptr) << i;
}

TEST(ObjectTable, NameWithIndex)
{
	// Only row 4 holds a %d, so only there does the value show; the other rows come back
	// unchanged. The smallest int is written as a subtraction because 2147483648 does not fit an
	// int before the minus applies.
	struct Case {
		uint32_t row;
		int32_t value;
		const char *name;
	} cases[] = {
		{4, 7, "dralod.laninfo.7"},
		{4, 0, "dralod.laninfo.0"},
		{4, -2147483647 - 1, "dralod.laninfo.-2147483648"},
		{4, 2147483647, "dralod.laninfo.2147483647"},
		{2, 7, "dralod.devinfo"},
		{0, 7, ""},
		{17, 3, "dralod.wifi.blacklist"},
	};
	for (const Case &c : cases) {
		char buf[PELORIX_OBJ_NAME_SIZE];
		// With no zero byte in the buffer beforehand, the comparison holds only if the call writes
		// the terminator itself.
		std::memset(buf, 'x', sizeof(buf));
		EXPECT_EQ(get_vorna_string_with_idx(c.row, c.value, buf), 0);
		EXPECT_STREQ(buf, c.name) << c.row << " " << c.value;
	}
}

TEST(ObjectTable, NameWithIndexRefusedLeavesBufferAlone)
{
	char buf[PELORIX_OBJ_NAME_SIZE] = "untouched";
	EXPECT_EQ(get_vorna_string_with_idx(20, 7, buf), -1);
	EXPECT_EQ(get_vorna_string_with_idx(0xffffffffu, 7, buf), -1);
	EXPECT_STREQ(buf, "untouched");
	EXPECT_EQ(get_vorna_string_with_idx(4, 7, nullptr), -1);
}

TEST(CheckParameter, FirstNullPointerFails)
{
	int a, b, c;
	EXPECT_EQ(check_parameter(0), 0);
	// A negative count, like zero, looks at no argument, so the null here does not matter.
	EXPECT_EQ(check_parameter(-1, nullptr), 0);
	EXPECT_EQ(check_parameter(3, &a, &b, &c), 0);
	EXPECT_EQ(check_parameter(3, &a, &b, nullptr), 1);
	EXPECT_EQ(check_parameter(1, nullptr), 1);
	EXPECT_EQ(check_parameter(2, &a, nullptr, &c), 1);
	// Only the first count arguments are looked at.
	EXPECT_EQ(check_parameter(2, &a, &b, nullptr), 0);
}

TEST(Runner, NullRequestTracesAndConnectsNothing)
{
	uint32_t status = 0;
	Output o = capture([&] { status = start_ubus_cmd(nullptr, nullptr, nullptr); });
	EXPECT_EQ(status, 1u);
	EXPECT_EQ(o.out, "Router_ubus(1391)-<start_ubus_cmd>\nget ubus id error");
	EXPECT_EQ(o.err, "");
}

TEST(Runner, UnreachableSocketFailsWithTrace)
{
	// The handler stays null, as the connect fails before there is a reply to hand over.
	UbusRequest req = {};
	req.obj_name = "dralod.devinfo";
	req.method = "get";
	uint32_t status = 0;
	Output o = capture([&] {
		status = start_ubus_cmd("/nonexistent/pelorix/ubus.sock", &req, nullptr);
	});
	EXPECT_EQ(status, 1u);
	EXPECT_EQ(o.out, "Router_ubus(1357)-<deal_obj_message>\nget ubus id error");
}

TEST(ParameterError, LogsFixedTextWithoutLineEnd)
{
	Output o = capture([] { printf_parameter_error(); });
	EXPECT_EQ(o.out, "get ubus id error");
}

// Two threads build different messages at the same moment; each still finds
// exactly its own fields in its buffer.
TEST(RequestBuffer, EachThreadBuildsItsOwnMessage)
{
	constexpr int rounds = 200;
	std::barrier sync(2);
	auto writer = [&](const char *value, blob_buf **seen, bool *intact) {
		*seen = get_vorna_buf();
		*intact = true;
		for (int i = 0; i < rounds; i++) {
			blob_buf *b = get_vorna_buf();
			blob_buf_init(b, 0);
			// The first wait lets neither thread add fields until both have reset their buffers,
			// the second lets neither parse until both have added. With one buffer for both, each
			// would find the other's fields.
			sync.arrive_and_wait();
			blobmsg_add_string(b, "pppoename", value);
			blobmsg_add_string(b, "pppoepwd", value);
			sync.arrive_and_wait();
			const blobmsg_policy policy[] = {{"pppoename", BLOBMSG_TYPE_STRING},
							 {"pppoepwd", BLOBMSG_TYPE_STRING}};
			blob_attr *tb[2];
			blobmsg_parse(policy, 2, tb, blob_data(b->head), blob_len(b->head));
			// The length check catches extra fields that parsing by name would pass over: for
			// "alice" each field takes 24 padded bytes, so the buffer must hold exactly 48.
			bool ok = tb[0] && tb[1] && !std::strcmp(blobmsg_get_string(tb[0]), value) &&
				  !std::strcmp(blobmsg_get_string(tb[1]), value) &&
				  blob_len(b->head) == blob_pad_len(tb[0]) + blob_pad_len(tb[1]);
			*intact = *intact && ok;
		}
	};
	blob_buf *seen_a = nullptr, *seen_b = nullptr;
	bool intact_a = false, intact_b = false;
	std::thread a(writer, "alice", &seen_a, &intact_a);
	std::thread b(writer, "bob-the-longer-name", &seen_b, &intact_b);
	a.join();
	b.join();
	// The barriers keep both threads alive together, so equal addresses could not come from one
	// buffer being reused after the other.
	EXPECT_NE(seen_a, seen_b);
	EXPECT_TRUE(intact_a);
	EXPECT_TRUE(intact_b);
	EXPECT_NE(seen_a, get_vorna_buf());
}

TEST(RequestBuffer, SameThreadGetsSameBuffer)
{
	EXPECT_EQ(get_vorna_buf(), get_vorna_buf());
}

} // namespace
