// pelorix-ubusd against raw connections that play every other program of
// the captured traffic: each message the broker sends must match the real
// broker's bytes, with the ids it chooses matched consistently (a client,
// object or type id seen once must come back the same everywhere).
#include "support/ubus_peers.h"

#include <gtest/gtest.h>
#include <grp.h>
#include <pwd.h>
#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// In the order the captures were taken: registrations first, the owner's
// disconnection last.
const char *const in_order[] = {
	"01_server_connect_and_register.txt",
	"02_server_register_variants.txt",
	"03_cli_call_devinfo_get.txt",
	"04_cli_call_neighbourinfo_get.txt",
	"05_cli_call_missing_object.txt",
	"06_cli_call_missing_method.txt",
	"07_lib_style_read.txt",
	"08_lib_style_write.txt",
	"09_lib_lookup_missing.txt",
	"10_lib_invoke_unknown_object_id.txt",
	"11_lib_two_data_replies.txt",
	"12_lib_error_status_after_data.txt",
	"13_lib_no_data_and_empty_data.txt",
	"14_lib_timeout_and_late_reply.txt",
	"15_lib_wildcard_lookup.txt",
	"16_lib_sequence_numbers.txt",
	"17_lib_invoke_without_handler.txt",
	"18_cli_list_verbose.txt",
	"19_cli_list_all.txt",
	"20_cli_call_with_json_args.txt",
	"22_raw_probes_broker_behaviour.txt",
	"23_raw_probe_oversize.txt",
	"24_raw_probe_short_length.txt",
	"25_cli_call_types.txt",
	"26_cli_call_deep.txt",
	"27_cli_call_two.txt",
	"28_cli_call_emptytable.txt",
	"29_cli_call_timeout.txt",
	"21_lib_owner_disconnects.txt",
};

// The captures ran as root; the broker names the caller in every INVOKE it
// passes on.
bool running_as_root()
{
	passwd *pw = getpwuid(getuid());
	group *gr = getgrgid(getgid());
	return pw && gr && std::string(pw->pw_name) == "root" && std::string(gr->gr_name) == "root";
}

class Replayer {
public:
	explicit Replayer(const std::string &socket) : socket_(socket) {}

	// Empty, or what went differently.
	std::string run(const Transcript &t)
	{
		ids_.add_variables(t);
		std::string last_sender;
		bool last_was_close = false;
		for (const auto &e : t.entries) {
			std::string at = t.name + " message " + std::to_string(e.n) + ": ";
			if (e.n == 0) {
				if (e.from != "broker") {
					flush();
					conns_.erase(e.from);
				} else if (!last_was_close) {
					// The broker hung up on whoever spoke last.
					flush();
					if (!conn(last_sender).closed_by_peer())
						return t.name + ": the broker kept the connection of " + last_sender;
					conns_.erase(last_sender);
				}
				last_was_close = true;
				continue;
			}
			last_was_close = false;
			if (e.to == "broker") {
				pending_[e.from].push_back(ids_.substitute(e.bytes));
				last_sender = e.from;
				continue;
			}
			flush();
			if (e.type == "HELLO")
				conns_[e.to] = std::make_unique<RawConn>(socket_);
			Bytes got = conn(e.to).read(e.bytes.size());
			if (std::string diff = ids_.match(e.bytes, got); !diff.empty())
				return at + diff + "\n  expected " + to_hex(e.bytes) + "\n  got      " + to_hex(got);
		}
		flush();
		return nothing_left_over(t.name);
	}

private:
	RawConn &conn(const std::string &role)
	{
		auto &c = conns_[role];
		if (!c)
			throw std::runtime_error("no connection for " + role);
		return *c;
	}

	// Messages sent back to back go out in one write, as they did.
	void flush()
	{
		for (auto &[role, msgs] : pending_) {
			Bytes all;
			for (const auto &m : msgs)
				all.insert(all.end(), m.begin(), m.end());
			if (!all.empty())
				conn(role).send(all);
		}
		pending_.clear();
	}

	// A PING answered next proves nothing else was queued for anyone.
	std::string nothing_left_over(const std::string &name)
	{
		const Bytes ping = frame(UBUS_MSG_PING, 0xfffe, 0, {});
		const Bytes echo = cat({frame(UBUS_MSG_DATA, 0xfffe, 0, {}),
					frame(UBUS_MSG_STATUS, 0xfffe, 0, attr_u32(UBUS_ATTR_STATUS, 0))});
		for (auto &[role, c] : conns_) {
			c->send(ping);
			Bytes got = c->read(echo.size());
			if (got != echo)
				return name + ": after the exchange " + role + " got " + to_hex(got);
		}
		return {};
	}

	std::string socket_;
	IdMap ids_;
	std::map<std::string, std::unique_ptr<RawConn>> conns_;
	std::map<std::string, std::vector<Bytes>> pending_;
};

TEST(BrokerReplay, AnswersEveryCapturedExchangeLikeTheRealBroker)
{
	if (!running_as_root())
		GTEST_SKIP() << "the captures name the caller root in forwarded requests";
	BrokerProcess broker;
	Replayer replay(broker.socket());
	for (const char *file : in_order) {
		std::string diff = replay.run(load_transcript(file));
		ASSERT_EQ(diff, "") << file;
	}
}

TEST(Broker, SocketIsWorldWritableInTheDirectoryItCreated)
{
	BrokerProcess broker;
	struct stat st;
	ASSERT_EQ(stat(broker.socket().c_str(), &st), 0);
	EXPECT_TRUE(S_ISSOCK(st.st_mode));
	EXPECT_EQ(st.st_mode & 0777, 0666u);
}

TEST(Broker, TermLeavesCleanlyAndTakesTheSocketAlong)
{
	BrokerProcess broker;
	RawConn client(broker.socket());
	EXPECT_EQ(client.read(12).size(), 12u);
	broker.child().kill_now(SIGTERM);
	int status = broker.child().wait();
	EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
	EXPECT_TRUE(client.closed_by_peer());
	EXPECT_NE(access(broker.socket().c_str(), F_OK), 0);
}

} // namespace
