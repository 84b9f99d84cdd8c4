// Host texts that become paths or program arguments stay what they are:
// no extra command runs and no file appears outside the directory meant
// for it. Secrets go to the daemon and back to the host, never into a trace
// line or the log file.
#include "pelorix.h"

#include "support/capture.h"
#include "support/fake_dir.h"
#include "support/files.h"
#include "support/sim.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <stdexcept>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string intrusion = "/tmp/pelorix-intrusion";

// Every path under the sandbox's private /run, /var and /tmp (/var/run may
// lead to /run), the fake kernel's own records left out, and so is what
// another file system mounts there: a checkout under /tmp is bound back
// into the sandbox, and ctest writes into its build folder while the test
// runs.
std::set<std::string> files_now()
{
	std::set<std::string> out;
	for (const char *root : {"/run", "/var", "/tmp"}) {
		struct stat top;
		if (::lstat(root, &top) != 0)
			continue;
		std::error_code ec;
		auto opts = fs::directory_options::skip_permission_denied;
		for (auto it = fs::recursive_directory_iterator(root, opts, ec);
		     it != fs::recursive_directory_iterator(); it.increment(ec)) {
			std::string p = it->path().string();
			struct stat st;
			bool elsewhere = ::lstat(p.c_str(), &st) == 0 && st.st_dev != top.st_dev;
			if (elsewhere || p.rfind(sim::fake_dir(), 0) == 0) {
				it.disable_recursion_pending();
				continue;
			}
			out.insert(p);
		}
	}
	return out;
}

std::set<std::string> created(const std::set<std::string> &before)
{
	std::set<std::string> out;
	for (const std::string &p : files_now())
		if (!before.count(p))
			out.insert(p);
	return out;
}

using sim::read_file;

bool exists(const std::string &path)
{
	struct stat st;
	return ::lstat(path.c_str(), &st) == 0;
}

TEST(HostPaths, LogNamesStayFileNamesInVar)
{
	// With this directory in place, a name climbing out of it would work.
	ASSERT_EQ(::mkdir("/var/log_file_x", 0755), 0);
	struct Case {
		std::string name;
		bool opens;
	};
	const Case cases[] = {
		{"plain", true},
		{"with spaces in it", true},
		{"q'uo\"te", true},
		{"semi;touch${IFS}pelorix-intrusion", true},
		{"$(touch pelorix-intrusion)`touch pelorix-intrusion`", true},
		{"line\nbreak", true},
		{"..", true},
		{"../x", false},
		{"x/../../tmp/escaped", false},
		{"x/inside-a-directory", false},
		{"/tmp/absolute", false},
		{"'; touch " + intrusion + "; '", false},
		{"dir/", false},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		std::set<std::string> before = files_now();
		int r = 0;
		sim::capture([&] {
			r = log_init(c.name.c_str(), 3);
			log_msg(0, "probe\n");
			log_close();
		});
		std::string path = PELORIX_LOG_PATH_PREFIX + c.name;
		EXPECT_EQ(r, c.opens ? 0 : -1);
		EXPECT_EQ(created(before), c.opens ? std::set<std::string>{path} : std::set<std::string>{});
		if (c.opens) {
			EXPECT_EQ(read_file(path), "probe\n");
		}
		EXPECT_FALSE(exists(intrusion));
		EXPECT_FALSE(exists("pelorix-intrusion"));
		EXPECT_FALSE(exists("/var/pelorix-intrusion"));
		::unlink(path.c_str());
	}
	::rmdir("/var/log_file_x");
}

// already_running keeps its lock for the life of the process: each name
// gets a process of its own.
int already_running_in_child(const std::string &name)
{
	pid_t pid = ::fork();
	if (pid == 0)
		::_exit(already_running(name.c_str()));
	int status = 0;
	::waitpid(pid, &status, 0);
	return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(HostPaths, PidNamesStayFileNamesInVarRun)
{
	struct Case {
		std::string name;
		std::string file; // in /var/run
	};
	const Case cases[] = {
		{"svc", "svc.pid"},
		{"/usr/sbin/svc-abs", "svc-abs.pid"},
		{"with spaces", "with spaces.pid"},
		{"q'uo\"te", "q'uo\"te.pid"},
		{"'; touch " + intrusion + "; '", "pelorix-intrusion; '.pid"},
		{"$(touch x)", "$(touch x).pid"},
		{"line\nbreak", "line\nbreak.pid"},
		{"../../tmp/escaped", "escaped.pid"},
		{"..", "...pid"},
		{"dir/", ".pid"},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		std::set<std::string> before = files_now();
		EXPECT_EQ(already_running_in_child(c.name), 0);
		std::string path = (fs::canonical("/var/run") / c.file).string();
		EXPECT_EQ(created(before), std::set<std::string>{path});
		EXPECT_FALSE(exists(intrusion));
		::unlink(path.c_str());
	}
}

// A wget stand-in first on PATH: records its arguments, one per line of
// NUL-ended texts, and writes the file -O names.
class Download : public ::testing::Test {
protected:
	void SetUp() override
	{
		bin_ = sim::fake_path("security-bin");
		record_ = sim::fake_path("wget.args");
		fs::create_directories(bin_);
		std::ofstream(bin_ + "/wget") << "#!/bin/sh\n"
						 ": > '" << record_ << "'\n"
						 "for a in \"$@\"; do printf '%s\\0' \"$a\" >> '" << record_ << "'; done\n"
						 "echo fetched > \"$2\"\n";
		::chmod((bin_ + "/wget").c_str(), 0755);
		const char *path = std::getenv("PATH");
		saved_path_ = path ? path : "";
		::setenv("PATH", (bin_ + ":" + saved_path_).c_str(), 1);
	}
	void TearDown() override { ::setenv("PATH", saved_path_.c_str(), 1); }

	std::vector<std::string> args()
	{
		std::vector<std::string> out;
		std::string all = read_file(record_);
		for (size_t at = 0, end; (end = all.find('\0', at)) != std::string::npos; at = end + 1)
			out.push_back(all.substr(at, end - at));
		return out;
	}

	std::string bin_, record_, saved_path_;
};

TEST_F(Download, AddressesWithPathsStayOneArgument)
{
	const std::string addresses[] = {
		"http://host/../../../etc/passwd",
		"/etc/passwd",
		"../../tmp/escaped",
		"http://host/a b/c d",
		"-O/tmp/escaped",
		"--output-document /var/escaped",
		"http://host/x;rm -rf /tmp/*",
	};
	for (const std::string &url : addresses) {
		SCOPED_TRACE(url);
		std::set<std::string> before = files_now();
		int r = 1;
		sim::capture([&] { r = set_http_test_url(url.c_str()); });
		EXPECT_EQ(r, 0);
		EXPECT_EQ(args(), (std::vector<std::string>{"-O", PELORIX_HTTP_TEST_FILE, "--", url}));
		EXPECT_EQ(created(before), std::set<std::string>{});
		EXPECT_FALSE(exists("/tmp/escaped"));
		EXPECT_FALSE(exists("/var/escaped"));
	}
}

// Distinctive secrets in the daemon, and the ones the host sets.
const char *const stored_secrets[] = {"Tel-Secret-4417", "Smb-Secret-8821", "Ppp-Secret-3390",
				      "Ftp-Secret-1207"};

std::string with_secrets(std::string state)
{
	const std::pair<const char *, const char *> swaps[] = {
		{"tel5093", stored_secrets[0]},
		{"smb5093", stored_secrets[1]},
		{"Wq7pd3xLm", stored_secrets[2]},
		{"ftp5093", stored_secrets[3]},
	};
	for (const auto &[from, to] : swaps) {
		size_t at = state.find(from);
		if (at == std::string::npos)
			throw std::runtime_error(std::string("fixture lacks ") + from);
		state.replace(at, std::strlen(from), to);
	}
	return state;
}

struct SecretCall {
	const char *what;
	std::function<void()> call;
};

std::vector<SecretCall> secret_calls(const std::string &secret)
{
	return {
		{"set_ftp_password", [=] { set_ftp_password(secret.c_str()); }},
		{"set_telnet_password", [=] { set_telnet_password(secret.c_str()); }},
		{"set_samba_password", [=] { set_samba_password(secret.c_str()); }},
		{"set_router_pppoe_conf", [=] { set_router_pppoe_conf("pppoe-user", secret.c_str()); }},
		{"get_telnet_password", [] { char b[64]; get_telnet_password(b); }},
		{"get_samba_password", [] { char b[16]; get_samba_password(b); }},
		{"get_ftp_password", [] { char b[64]; get_ftp_password(b); }},
		{"get_router_pppoe_conf", [] { char u[16], p[16]; get_router_pppoe_conf(u, p); }},
		{"get_wan_cfg", [] { WanConfig c; get_wan_cfg(&c, 1); }},
		{"get_wans_cfg", [] { WanConfig c[1]; uint16_t n; get_wans_cfg(c, &n); }},
	};
}

TEST(Secrets, NeverInATraceLineOrTheLogFile)
{
	sim::reset();
	sim::set_state(with_secrets(sim::state()));
	const std::string set_secret = "Host-Secret-5561";
	ASSERT_EQ(log_init("secrets", 3), 0);

	// As the daemon answers, and as it answers when something is off.
	const std::vector<sim::Fault> conditions = {
		{},
		{.kind = sim::FaultKind::Status, .status = 2},
		{.kind = sim::FaultKind::Extra},
		{.kind = sim::FaultKind::LongText, .length = 200},
		{.kind = sim::FaultKind::WrongType},
	};
	std::string all_output;
	for (size_t i = 0; i < conditions.size(); i++) {
		sim::reset();
		sim::set_state(with_secrets(sim::state()));
		if (i > 0)
			sim::fault(conditions[i]);
		for (const SecretCall &c : secret_calls(set_secret)) {
			SCOPED_TRACE(std::string(c.what) + " condition " + std::to_string(i));
			sim::Output o = sim::capture(c.call);
			all_output += o.out + o.err;
			for (const std::string &s : {set_secret, std::string(stored_secrets[0]), std::string(stored_secrets[1]),
						     std::string(stored_secrets[2]), std::string(stored_secrets[3])}) {
				EXPECT_EQ(o.out.find(s), std::string::npos) << o.out;
				EXPECT_EQ(o.err.find(s), std::string::npos) << o.err;
			}
		}
	}
	log_close();
	std::string log = read_file(PELORIX_LOG_PATH_PREFIX "secrets");
	EXPECT_EQ(log.find("Secret"), std::string::npos) << log;
	EXPECT_EQ(all_output.find("Secret"), std::string::npos);

	// The setters did send the secret: the daemon has it.
	sim::reset();
	set_telnet_password(set_secret.c_str());
	std::vector<sim::Request> sent = sim::requests("dralod.vorna.mf", "set_protocol_account");
	ASSERT_EQ(sent.size(), 1u);
	EXPECT_EQ(sent[0].fields, (std::vector<sim::Field>{{"telnet_password", "STRING", set_secret}}));
	// And the getters hand the stored one to the host.
	sim::reset();
	sim::set_state(with_secrets(sim::state()));
	char pwd[64] = {};
	EXPECT_EQ(get_telnet_password(pwd), PELORIX_OK);
	EXPECT_STREQ(pwd, stored_secrets[0]);
}

} // namespace
