// set_http_test_url: the real wget against a loopback server, and a
// recording stand-in for wget to see exactly which arguments arrive.
#include "pelorix.h"

#include "http_server.h"
#include "support/capture.h"
#include "support/fake_dir.h"
#include "support/host_sigchld.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const char test_file[] = PELORIX_HTTP_TEST_FILE;
// Created only if some character of an address reached a shell.
const char intrusion[] = "/tmp/pelorix-intrusion";
const char success_line[] =
	"\033[1;36m[ INFO ] \033[m[ set_http_test_url:3922 ] /tmp/pelorix_http_test_file download success.\n";
const char rm_line[] = "[ DEBUG ][ do_system:33 ] cmd : rm -f /tmp/pelorix_http_test_file\n";

bool exists(const char *path)
{
	return ::access(path, F_OK) == 0;
}

std::string contains_msg(const std::string &hay, const std::string &needle)
{
	return "looking for [" + needle + "] in [" + hay + "]";
}

// The download command as the trace shows it.
std::string cmd_line(const std::string &quoted)
{
	return "[ DEBUG ][ do_system:33 ] cmd : wget -O /tmp/pelorix_http_test_file -- " + quoted + "\n";
}

struct Attempt {
	int result;
	sim::Output output;
};

Attempt download(const std::string &url)
{
	Attempt r = {};
	r.output = sim::capture([&] { r.result = set_http_test_url(url.c_str()); });
	return r;
}

class Download : public ::testing::Test {
protected:
	void SetUp() override
	{
		for (const char *proxy : {"http_proxy", "HTTP_PROXY", "https_proxy", "no_proxy"})
			::unsetenv(proxy);
		::unlink(test_file);
		::unlink(intrusion);
	}
	void TearDown() override { ::unlink(intrusion); }

	HttpServer server;
};

TEST_F(Download, RealWget)
{
	struct Case {
		const char *what;
		std::string url;
		int result;
		std::string target; // what the server saw, decoded; empty for none
	};
	const std::string nasty = std::string("/found/a'b; touch ") + intrusion + " c";
	const Case cases[] = {
		{"found", server.url("/found/fw.bin"), 0, "/found/fw.bin"},
		{"missing", server.url("/missing/fw.bin"), 1, "/missing/fw.bin"},
		{"quote, semicolon and space in one argument", server.url(nasty), 0, nasty},
		{"nothing listening", "http://127.0.0.1:1/found", 1, ""},
	};
	size_t seen = 0;
	for (sim::HostSigchld how : sim::host_sigchld_all) {
		for (const Case &c : cases) {
			SCOPED_TRACE(std::string(sim::name(how)) + ": " + c.what);
			sim::SigchldAs host(how);
			Attempt r = download(c.url);
			bool lost = sim::status_may_be_lost(how) && r.result == 1;
			EXPECT_TRUE(r.result == c.result || lost) << r.result;
			EXPECT_FALSE(exists(test_file)) << "the test file is left behind";
			EXPECT_FALSE(exists(intrusion)) << "part of the address ran as a command";
			bool success = r.output.out.find(success_line) != std::string::npos;
			bool removed = r.output.out.find(rm_line) != std::string::npos;
			EXPECT_EQ(success, r.result == 0) << r.output.out;
			EXPECT_EQ(removed, r.result == 0) << r.output.out;
			std::vector<std::string> targets = server.targets();
			if (c.target.empty()) {
				EXPECT_EQ(targets.size(), seen);
				continue;
			}
			ASSERT_EQ(targets.size(), seen + 1);
			EXPECT_EQ(percent_decode(targets[seen]), c.target);
			seen = targets.size();
		}
	}
}

// Puts a recording wget first on PATH. It writes its arguments, each ended
// by a NUL, to wget.argv in the fake dir, then behaves as wget.mode says:
// "ok" (default) writes the file and exits 0, "nofile" exits 0 without it,
// "fail" leaves a partial file and exits 8 as wget does on a server error,
// "empty" exits 0 leaving an empty file.
class StandIn : public Download {
protected:
	void SetUp() override
	{
		Download::SetUp();
		char dir[] = "/tmp/pelorix-wget-XXXXXX";
		ASSERT_NE(::mkdtemp(dir), nullptr);
		bin_ = dir;
		std::ofstream(bin_ + "/wget") <<
			"#!/bin/sh\n"
			"out=\"$PELORIX_FAKE_DIR/wget.argv\"\n"
			": > \"$out\"\n"
			"for a in \"$@\"; do printf '%s\\0' \"$a\" >> \"$out\"; done\n"
			"case \"$(cat \"$PELORIX_FAKE_DIR/wget.mode\" 2>/dev/null)\" in\n"
			"nofile) exit 0 ;;\n"
			"empty) : > \"$2\"; exit 0 ;;\n"
			"fail) printf part > \"$2\"; exit 8 ;;\n"
			"*) printf body > \"$2\"; exit 0 ;;\n"
			"esac\n";
		ASSERT_EQ(::chmod((bin_ + "/wget").c_str(), 0755), 0);
		const char *path = std::getenv("PATH");
		saved_path_ = path ? path : "";
		::setenv("PATH", (bin_ + ":" + saved_path_).c_str(), 1);
		sim::remove_fake("wget.argv");
		sim::remove_fake("wget.mode");
	}
	void TearDown() override
	{
		::setenv("PATH", saved_path_.c_str(), 1);
		::unlink((bin_ + "/wget").c_str());
		::rmdir(bin_.c_str());
		sim::remove_fake("wget.mode");
		Download::TearDown();
	}

	// The stand-in's arguments of its last run; empty when it did not run.
	static std::vector<std::string> argv()
	{
		std::vector<std::string> args;
		std::string all = sim::read_fake("wget.argv");
		for (size_t at = 0; at < all.size();) {
			size_t end = all.find('\0', at);
			args.push_back(all.substr(at, end - at));
			at = end + 1;
		}
		return args;
	}

	static std::vector<std::string> expected(const std::string &url)
	{
		return {"-O", test_file, "--", url};
	}

	std::string bin_;
	std::string saved_path_;
};

TEST_F(StandIn, AddressArrivesAsOneArgument)
{
	struct Case {
		std::string url;
		std::string quoted; // its form in the traced command
	};
	std::string i = intrusion;
	const Case cases[] = {
		{"http://host/fw.bin", "'http://host/fw.bin'"},
		{"http://host/a'b;touch " + i + " c", "'http://host/a'\\''b;touch " + i + " c'"},
		{"'; touch " + i + "; '", "''\\''; touch " + i + "; '\\'''"},
		{"$(touch " + i + ")`touch " + i + "`", "'$(touch " + i + ")`touch " + i + "`'"},
		{"a\nb && touch " + i, "'a\nb && touch " + i + "'"},
		{"--output-document=" + i, "'--output-document=" + i + "'"},
		{"-e", "'-e'"},
		{"", "''"},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.url);
		sim::remove_fake("wget.argv");
		Attempt r = download(c.url);
		EXPECT_EQ(r.result, 0);
		EXPECT_EQ(argv(), expected(c.url));
		EXPECT_FALSE(exists(intrusion));
		EXPECT_FALSE(exists(test_file));
		std::string line = cmd_line(c.quoted);
		EXPECT_NE(r.output.out.find(line), std::string::npos) << contains_msg(r.output.out, line);

		// The traced text, given to a shell, runs the same command.
		sim::remove_fake("wget.argv");
		std::string traced = line.substr(line.find("wget "));
		traced.pop_back();
		EXPECT_EQ(std::system(traced.c_str()), 0);
		EXPECT_EQ(argv(), expected(c.url));
		EXPECT_FALSE(exists(intrusion));
		::unlink(test_file);
	}
}

TEST_F(StandIn, LongAddressIsRefusedNotCut)
{
	const size_t room = 1023 - std::string("wget -O /tmp/pelorix_http_test_file -- ''").size();
	struct Case {
		const char *what;
		std::string url;
		bool runs;
	};
	const Case cases[] = {
		{"fits exactly", "http://h/" + std::string(room - 9, 'x'), true},
		{"one over", "http://h/" + std::string(room - 8, 'x'), false},
		// Each quote takes four characters in the command.
		{"quotes fit exactly", "http://h/'" + std::string(room - 13, 'x'), true},
		{"quotes one over", "http://h/'" + std::string(room - 12, 'x'), false},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		sim::remove_fake("wget.argv");
		Attempt r = download(c.url);
		EXPECT_EQ(r.result, c.runs ? 0 : 1);
		EXPECT_EQ(argv(), c.runs ? expected(c.url) : std::vector<std::string>{});
		bool refused = r.output.err.find("[ ERROR ][ set_http_test_url:3901 ] address too long") !=
			       std::string::npos;
		EXPECT_EQ(refused, !c.runs) << r.output.err;
		EXPECT_EQ(r.output.out.find("cmd : wget") != std::string::npos, c.runs);
	}
}

TEST_F(StandIn, ResultNeedsTheFileAndSuccess)
{
	struct Case {
		const char *mode;
		int result;
	};
	const Case cases[] = {{"ok", 0}, {"nofile", 1}, {"fail", 1}, {"empty", 1}};
	for (sim::HostSigchld how : sim::host_sigchld_all) {
		for (const Case &c : cases) {
			SCOPED_TRACE(std::string(sim::name(how)) + ": " + c.mode);
			sim::SigchldAs host(how);
			sim::write_fake("wget.mode", c.mode);
			Attempt r = download("http://host/fw.bin");
			bool lost = sim::status_may_be_lost(how) && r.result == 1;
			EXPECT_TRUE(r.result == c.result || lost) << r.result;
			EXPECT_FALSE(exists(test_file));
			EXPECT_EQ(r.output.out.find(success_line) != std::string::npos, r.result == 0);
		}
	}
}

TEST_F(StandIn, NoWget)
{
	char dir[] = "/tmp/pelorix-empty-XXXXXX";
	ASSERT_NE(::mkdtemp(dir), nullptr);
	::setenv("PATH", dir, 1);
	Attempt r = download("http://host/fw.bin");
	::rmdir(dir);
	EXPECT_EQ(r.result, 1);
	// The spawn reports the missing program itself, or (under emulators) the
	// child exits as exec failed: either way one error line.
	EXPECT_NE(r.output.err.find("[ ERROR ][ set_http_test_url:3905 ] wget: "), std::string::npos)
		<< r.output.err;
	EXPECT_EQ(r.output.out.find(success_line), std::string::npos);
}

TEST(DownloadArguments, NullAddress)
{
	EXPECT_EQ(set_http_test_url(nullptr), 1);
}

} // namespace
