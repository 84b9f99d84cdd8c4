// Our libubus client against a peer that plays the broker's side of the
// captured traffic: the client must send exactly the bytes the real library
// sent and report exactly what the real test client reported.
#include "report.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

// A capture and the calls that must reproduce its client side. The calls have to follow the
// captured order, because both the peer's script and the report lines are matched in sequence.
struct ReplayCase {
	const char *transcript;
	std::function<void(Reporter &)> calls;
};

void two_fields_message(blob_buf *b)
{
	blob_buf_init(b, 0);
	blobmsg_add_string(b, "sn", "SN999");
	blobmsg_add_u32(b, "idx", 7);
}

const ReplayCase replays[] = {
	{"07_lib_style_read.txt", [](Reporter &r) {
		 // The lookup leaves the object id in r.id, so the next call sends whatever id the
		 // replayed answer contained.
		 r.lookup("dralod.devinfo");
		 r.invoke(r.id, "get", nullptr, 15000);
	 }},
	{"08_lib_style_write.txt", [](Reporter &r) {
		 blob_buf b = {};
		 two_fields_message(&b);
		 r.lookup("test.obj");
		 r.invoke(r.id, "echo", b.head, 15000);
		 blob_buf_free(&b);
	 }},
	{"09_lib_lookup_missing.txt", [](Reporter &r) { r.lookup("dralod.nothere", 0xdeadbeef); }},
	{"10_lib_invoke_unknown_object_id.txt", [](Reporter &r) {
		 r.invoke(0x12345678, "get", nullptr, 15000);
	 }},
	{"11_lib_two_data_replies.txt", [](Reporter &r) {
		 r.lookup("test.obj");
		 r.invoke(r.id, "two", nullptr, 15000);
	 }},
	{"12_lib_error_status_after_data.txt", [](Reporter &r) {
		 r.lookup("test.obj");
		 r.invoke(r.id, "fail", nullptr, 15000);
	 }},
	{"13_lib_no_data_and_empty_data.txt", [](Reporter &r) {
		 r.lookup("test.obj");
		 r.invoke(r.id, "empty", nullptr, 15000);
		 r.invoke(r.id, "emptytable", nullptr, 15000);
	 }},
	{"15_lib_wildcard_lookup.txt", [](Reporter &r) { r.lookup("test.shared*"); }},
	{"16_lib_sequence_numbers.txt", [](Reporter &r) {
		 r.lookup("dralod.devinfo");
		 r.invoke(r.id, "get", nullptr, 15000);
		 r.lookup("dralod.devinfo");
		 // Puts the context's counter into the report after three requests, so the numbering is
		 // compared along with the results.
		 r.say("request_seq now " + std::to_string(r.ctx()->request_seq));
	 }},
	{"17_lib_invoke_without_handler.txt", [](Reporter &r) {
		 r.lookup("dralod.devinfo");
		 r.invoke_without_handler(r.id, "get");
	 }},
};

class ClientReplay : public testing::TestWithParam<ReplayCase> {};

TEST_P(ClientReplay, SendsTheCapturedBytesAndReportsTheSame)
{
	const ReplayCase &c = GetParam();
	Transcript t = load_transcript(c.transcript);
	ScriptedPeer peer;
	// The conversation and the final close are queued before start(), so the peer is ready for the
	// connection the Reporter makes.
	peer.replay(t, "client");
	peer.expect_close();
	peer.start();
	{
		// This block ends the Reporter, and with it the connection, before finish() is called; the
		// peer has been told to wait for that close.
		Reporter r(peer.socket());
		ASSERT_NE(r.ctx(), nullptr);
		c.calls(r);
		// Elapsed times differ from run to run, so both sides are compared without them.
		EXPECT_EQ(without_timing(r.lines), without_timing(t.report));
	}
	EXPECT_EQ(peer.finish(), "");
}

INSTANTIATE_TEST_SUITE_P(Transcripts, ClientReplay, testing::ValuesIn(replays),
			 [](const testing::TestParamInfo<ReplayCase> &i) {
				 // Test names may not hold dots, so only the number is kept:
				 // "07_lib_style_read.txt" gives "t07". Two transcripts with the same number would
				 // clash.
				 return std::string("t") + std::string(i.param.transcript).substr(0, 2);
			 });

} // namespace
