// Our object server (ubus-test-server on our libubus) against a peer that
// plays the broker's side of the captured traffic: registrations with their
// signatures, object type reuse, removal, and the replies to each INVOKE,
// byte for byte.
#include "support/ubus_peers.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

namespace {

struct ServerCase {
	const char *name;
	const char *set;
	const char *role;
	std::vector<const char *> transcripts;	// registration first, then invokes
	bool ends_by_dying;
};

const ServerCase servers[] = {
	{"srv", "srv", "server(srv)",
	 {"01_server_connect_and_register.txt", "03_cli_call_devinfo_get.txt",
	  "04_cli_call_neighbourinfo_get.txt", "06_cli_call_missing_method.txt",
	  "07_lib_style_read.txt", "16_lib_sequence_numbers.txt",
	  "17_lib_invoke_without_handler.txt", "22_raw_probes_broker_behaviour.txt"},
	 false},
	{"test", "test", "server(test)",
	 {"02_server_register_variants.txt", "08_lib_style_write.txt",
	  "11_lib_two_data_replies.txt", "12_lib_error_status_after_data.txt",
	  "13_lib_no_data_and_empty_data.txt", "20_cli_call_with_json_args.txt",
	  "26_cli_call_deep.txt", "27_cli_call_two.txt", "28_cli_call_emptytable.txt",
	  "21_lib_owner_disconnects.txt"},
	 true},
};

class ServerReplay : public testing::TestWithParam<ServerCase> {};

TEST_P(ServerReplay, RegistersAndAnswersWithTheCapturedBytes)
{
	const ServerCase &c = GetParam();
	ScriptedPeer peer;
	for (const char *file : c.transcripts)
		peer.replay(load_transcript(file), c.role);
	if (c.ends_by_dying)
		peer.expect_close();
	else
		peer.close();
	peer.start();
	auto server = start_test_server(peer.socket(), {c.set});
	EXPECT_EQ(peer.finish(), "");
	// Without the broker it has nothing left to serve, so it stops.
	int status = server->wait();
	EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

INSTANTIATE_TEST_SUITE_P(Transcripts, ServerReplay, testing::ValuesIn(servers),
			 [](const testing::TestParamInfo<ServerCase> &i) { return i.param.name; });

} // namespace
