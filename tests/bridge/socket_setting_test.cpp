// The broker's socket taken from PELORIX_UBUS_SOCKET when the caller names
// none: a second broker, without the daemon, tells which one was reached.
#include "pelorix.h"

#include "hostile_broker.h"
#include "support/ubus_peers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

using hostile::connect_trace;
using hostile::lookup_trace;
using hostile::Outcome;
using hostile::read_devinfo;

// Sets the variable for one scope, or removes it for nullopt.
class SocketSetting {
public:
	explicit SocketSetting(const std::optional<std::string> &value)
	{
		if (value)
			::setenv(PELORIX_UBUS_SOCKET_ENV, value->c_str(), 1);
		else
			::unsetenv(PELORIX_UBUS_SOCKET_ENV);
	}
	~SocketSetting() { ::unsetenv(PELORIX_UBUS_SOCKET_ENV); }
};

TEST(SocketSetting, NamesTheBrokerWhenTheCallerNamesNone)
{
	BrokerProcess other;
	const std::string missing = other.socket() + ".missing";
	struct Case {
		const char *what;
		std::optional<std::string> setting;
		const char *path;
		Outcome expected;
	};
	const Case cases[] = {
		{"unset: the default broker and its daemon", std::nullopt, nullptr, {0, ""}},
		{"empty: the default broker", "", nullptr, {0, ""}},
		{"the other broker, which has no daemon", other.socket(), nullptr, {1, lookup_trace}},
		{"a socket nobody listens on", missing, nullptr, {1, connect_trace}},
		{"the caller's path wins over the setting", other.socket(),
		 PELORIX_UBUS_DEFAULT_SOCKET, {0, ""}},
		{"the caller's path, setting unset", std::nullopt, other.socket().c_str(),
		 {1, lookup_trace}},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		SocketSetting setting(c.setting);
		Outcome got = read_devinfo(c.path);
		EXPECT_EQ(got.status, c.expected.status);
		EXPECT_EQ(got.out, c.expected.out);
	}
}

} // namespace
