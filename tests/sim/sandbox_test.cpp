// What pelorix-sandbox gives a command: the router's interfaces, private
// runtime directories, its own pid namespace, the fixture root, the fake
// kernel side and the stand-in programs.
#include <arpa/inet.h>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <gtest/gtest.h>
#include <linux/magic.h>
#include <net/if.h>
#include <sstream>
#include <string>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/broker.h"
#include "support/fake_dir.h"
#include "support/files.h"

namespace {

struct InterfaceCase {
	const char *name;
	const char *address;
	const char *netmask;
	int mtu;
	unsigned char mac[6];
};

const InterfaceCase interfaces[] = {
	{"br0", "192.168.10.1", "255.255.255.0", 1500, {0x0a, 0x7c, 0x19, 0x4e, 0x20, 0x00}},
	{"br1", "192.168.20.1", "255.255.255.0", 1500, {0x0a, 0x7c, 0x19, 0x4e, 0x20, 0x01}},
	{"eth0", "192.168.10.254", "255.255.255.0", 1500, {0x0a, 0x7c, 0x19, 0x4e, 0x20, 0x02}},
	{"eth0.1", "100.64.37.18", "255.255.252.0", 1492, {0x0a, 0x7c, 0x19, 0x4e, 0x20, 0x03}},
	{"eth1", "169.254.1.1", "255.255.0.0", 1500, {0x0a, 0x7c, 0x19, 0x4e, 0x20, 0x04}},
	{"eth2", "169.254.2.1", "255.255.0.0", 1500, {0x0a, 0x7c, 0x19, 0x4e, 0x20, 0x05}},
	{"eth3", "169.254.3.1", "255.255.0.0", 1500, {0x0a, 0x7c, 0x19, 0x4e, 0x20, 0x06}},
};

// Copies the address out instead of casting the pointer, which keeps clear of aliasing and
// alignment trouble.
std::string inet_of(const sockaddr &sa)
{
	char text[INET_ADDRSTRLEN] = "";
	sockaddr_in sin;
	std::memcpy(&sin, &sa, sizeof sin);
	inet_ntop(AF_INET, &sin.sin_addr, text, sizeof text);
	return text;
}

class SandboxInterface : public testing::TestWithParam<InterfaceCase> {};

TEST_P(SandboxInterface, AnswersTheInterfaceIoctlsWithFixtureValues)
{
	const InterfaceCase &c = GetParam();
	int sock = socket(AF_INET, SOCK_DGRAM, 0);
	ASSERT_GE(sock, 0);
	// Starts from a zeroed ifreq for each request, because the answers share one union and would
	// overwrite each other. Copying at most IFNAMSIZ - 1 characters leaves the name terminated.
	auto ask = [&](unsigned long request) {
		ifreq ifr{};
		std::strncpy(ifr.ifr_name, c.name, IFNAMSIZ - 1);
		EXPECT_EQ(ioctl(sock, request, &ifr), 0) << c.name << ": " << std::strerror(errno);
		return ifr;
	};
	EXPECT_EQ(inet_of(ask(SIOCGIFADDR).ifr_addr), c.address);
	EXPECT_EQ(inet_of(ask(SIOCGIFNETMASK).ifr_netmask), c.netmask);
	EXPECT_EQ(ask(SIOCGIFMTU).ifr_mtu, c.mtu);
	ifreq hw = ask(SIOCGIFHWADDR);
	EXPECT_EQ(std::memcmp(hw.ifr_hwaddr.sa_data, c.mac, 6), 0) << c.name;
	EXPECT_TRUE(ask(SIOCGIFFLAGS).ifr_flags & IFF_UP);
	close(sock);
}

// gtest allows only letters, digits and underscores in these names, so "eth0.1" becomes "eth0_1".
INSTANTIATE_TEST_SUITE_P(Fixture, SandboxInterface, testing::ValuesIn(interfaces),
			 [](const auto &info) {
				 std::string n = info.param.name;
				 for (char &ch : n)
					 if (ch == '.')
						 ch = '_';
				 return n;
			 });

TEST(Sandbox, LoopbackIsUp)
{
	int sock = socket(AF_INET, SOCK_DGRAM, 0);
	ifreq ifr{};
	std::strcpy(ifr.ifr_name, "lo");
	ASSERT_EQ(ioctl(sock, SIOCGIFFLAGS, &ifr), 0);
	EXPECT_TRUE(ifr.ifr_flags & IFF_UP);
	close(sock);
}

TEST(Sandbox, RuntimeDirsArePrivateTmpfs)
{
	for (const char *dir : {"/run", "/var", "/tmp"}) {
		struct statfs fs;
		ASSERT_EQ(statfs(dir, &fs), 0) << dir;
		EXPECT_EQ(fs.f_type, static_cast<decltype(fs.f_type)>(TMPFS_MAGIC)) << dir;
	}
	struct stat var_run, run;
	ASSERT_EQ(stat("/var/run", &var_run), 0);
	ASSERT_EQ(stat("/run", &run), 0);
	EXPECT_EQ(var_run.st_ino, run.st_ino) << "/var/run must be /run";
	struct stat sock;
	ASSERT_EQ(stat(PELORIX_UBUS_DEFAULT_SOCKET, &sock), 0);
	EXPECT_TRUE(S_ISSOCK(sock.st_mode));
}

TEST(Sandbox, KeepsTheWorkingDirectoryAndTheTestVisible)
{
	char cwd[4096];
	ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
	EXPECT_EQ(access(cwd, R_OK | X_OK), 0) << cwd;
	EXPECT_EQ(access("/proc/self/exe", R_OK), 0);
	// readlink adds no terminator; the zeroed buffer and the byte held back supply it.
	char self[4096] = "";
	ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
	EXPECT_EQ(access(self, X_OK), 0) << self;
}

TEST(Sandbox, ExportsTheFixtureRoot)
{
	const char *root = std::getenv("PELORIX_ROOT");
	ASSERT_NE(root, nullptr);
	for (const char *file : {"/proc/stat", "/proc/net/dev", "/proc/net/ip_conntrack",
				 "/etc/zk_version.conf", "/dralo/pelorix/plug.conf"}) {
		// The names start with a slash, so they are appended to the root as they are. A file that
		// is missing, or whose first line is empty, fails the check.
		std::ifstream in(std::string(root) + file);
		std::string first;
		EXPECT_TRUE(std::getline(in, first) && !first.empty()) << file;
	}
}

TEST(Sandbox, GivesAFreshWritableFakeDir)
{
	std::string dir = sim::fake_dir();
	// rfind with position 0 can match only at the start, which makes this a prefix test.
	EXPECT_EQ(dir.rfind("/tmp/", 0), 0u) << dir;
	sim::write_fake("sandbox_probe", "one\ntwo\n");
	EXPECT_EQ(sim::read_fake_lines("sandbox_probe"), (std::vector<std::string>{"one", "two"}));
	sim::remove_fake("sandbox_probe");
	// read_fake gives an empty string for a file that does not exist, so this is how the removal
	// shows.
	EXPECT_EQ(sim::read_fake("sandbox_probe"), "");
}

// The kernel shows the environment block the program was started with, as NUL-separated entries.
// An unreadable process gives an empty string, so callers should make sure of the pid first.
std::string environ_of(pid_t pid)
{
	return sim::read_file("/proc/" + std::to_string(pid) + "/environ");
}

// The process running the program (directly or under an emulator).
pid_t pid_running(const std::string &program)
{
	DIR *proc = opendir("/proc");
	pid_t found = -1;
	while (dirent *e = proc ? readdir(proc) : nullptr) {
		pid_t pid = std::atoi(e->d_name);
		std::ifstream in(std::string("/proc/") + e->d_name + "/cmdline", std::ios::binary);
		// cmdline separates its arguments with NUL bytes. Looking at every word, not just the
		// first, finds "/build/dralod-sim" behind an emulator's own name too. Entries such as
		// "self" turn into pid 0 and are skipped. With several matches the last one read is
		// returned, with none -1.
		for (std::string word; pid > 0 && std::getline(in, word, '\0');)
			if (word == program || word.ends_with("/" + program))
				found = pid;
	}
	if (proc)
		closedir(proc);
	return found;
}

// Counts a process once however many of its arguments match, since named adds 0 or 1. Uses the
// same word test as pid_running.
size_t processes_running(const std::string &program)
{
	size_t n = 0;
	DIR *proc = opendir("/proc");
	while (dirent *e = proc ? readdir(proc) : nullptr) {
		if (std::atoi(e->d_name) <= 0)
			continue;
		std::ifstream in(std::string("/proc/") + e->d_name + "/cmdline", std::ios::binary);
		bool named = false;
		for (std::string word; std::getline(in, word, '\0');)
			named = named || word == program || word.ends_with("/" + program);
		n += named;
	}
	if (proc)
		closedir(proc);
	return n;
}

// Other sandboxes running at the same time stay out of sight.
TEST(Sandbox, SeesOnlyItsOwnProcesses)
{
	std::ifstream first("/proc/1/cmdline", std::ios::binary);
	std::string launcher;
	std::getline(first, launcher, '\0');
	EXPECT_NE(launcher.find("pelorix-sandbox"), std::string::npos) << launcher;
	EXPECT_EQ(processes_running(test_broker_name(PELORIX_BROKER_NAME)), 1u);
	EXPECT_EQ(processes_running("dralod-sim"), 1u);
}

// The count includes ".", ".." and the descriptor opendir itself uses, so it is 3 above the real
// number: with 0, 1 and 2 open it returns 6. Only differences between two calls mean anything.
size_t open_descriptors()
{
	size_t n = 0;
	DIR *fds = opendir("/proc/self/fd");
	while (readdir(fds))
		n++;
	closedir(fds);
	return n;
}

#ifdef PELORIX_UBUS_CLI
// Returns what the command wrote to standard output and expects it to exit with 0. If popen fails,
// the -1 put in place of the exit status fails that check, and the text stays empty.
std::string output_of(const char *command)
{
	std::string out;
	FILE *p = popen(command, "r");
	char chunk[4096];
	for (size_t n; p && (n = fread(chunk, 1, sizeof chunk, p)) > 0;)
		out.append(chunk, n);
	EXPECT_EQ(p ? pclose(p) : -1, 0) << command;
	return out;
}

// The system's ubus CLI is on the PATH and reaches the daemon through the
// system's broker, as on the router.
TEST(Sandbox, SystemUbusCliCallsTheDaemon)
{
	EXPECT_EQ(output_of("command -v ubus"), PELORIX_UBUS_CLI "\n");
	// The newline ties the match to the end of a line, so a longer object name that merely begins
	// this way does not count.
	EXPECT_NE(output_of(PELORIX_UBUS_CLI_RUN " list").find("dralod.devinfo\n"), std::string::npos);
	std::string reply = output_of(PELORIX_UBUS_CLI_RUN " call dralod.devinfo get");
	EXPECT_NE(reply.find("\"model\": \"KV5093\""), std::string::npos) << reply;
}
#endif

// As the kernel's: one descriptor per netlink socket of the module.
TEST(Sandbox, FakeNetlinkSocketTakesOneDescriptor)
{
	// The same two protocols that fake_kernel::reset() serves again.
	for (int proto : {30, 17}) {
		SCOPED_TRACE(proto);
		size_t before = open_descriptors();
		int fd = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, proto);
		ASSERT_GE(fd, 0);
		EXPECT_EQ(open_descriptors(), before + 1);
		close(fd);
		EXPECT_EQ(open_descriptors(), before);
	}
}

// insmod is the recording stand-in; it exits with insmod.status, 0 without it.
TEST(Sandbox, InsmodIsARecordingStandIn)
{
	const struct {
		const char *status;
		int exit;
	} cases[] = {{nullptr, 0}, {"3\n", 3}};
	// The case without a status file has to come first: the second case writes insmod.status, and
	// a leftover "3" would make the first exit with 3.
	for (const auto &c : cases) {
		SCOPED_TRACE(c.exit);
		// The record is compared as a whole, so the previous run's line must be gone.
		sim::remove_fake("insmod.calls");
		if (c.status)
			sim::write_fake("insmod.status", c.status);
		int st = std::system("insmod /lib/modules/some.ko opt=1");
		EXPECT_EQ(WEXITSTATUS(st), c.exit);
		EXPECT_EQ(sim::read_fake("insmod.calls"), "/lib/modules/some.ko opt=1\n");
	}
	sim::remove_fake("insmod.status");
	sim::remove_fake("insmod.calls");
}

TEST(Sandbox, PreloadsTheFakeKernelIntoTheCommandOnly)
{
	char self[4096] = "";
	ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
	// Drops the file name, then climbs one folder at a time until one holds pelorix-sandbox:
	// "/b/tests/sim/t" tries "/b/tests/sim", "/b/tests" and "/b". The string becomes empty when no
	// folder has it, which ends the loop and fails the assertion below.
	std::string lib = std::string(self).substr(0, std::string(self).rfind('/'));
	// The test binary lives below the build folder's top.
	while (!lib.empty() && access((lib + "/pelorix-sandbox").c_str(), X_OK) != 0)
		lib = lib.substr(0, lib.rfind('/'));
	ASSERT_FALSE(lib.empty());
	lib += "/libpelorix-fakekernel.so";
	if (access(lib.c_str(), F_OK) != 0)
		GTEST_SKIP() << "no fake kernel side built";

	// Mapped, not merely named: under an emulator the fake drops the
	// variable again once it is loaded.
	std::ifstream maps("/proc/self/maps");
	// Read to the end through iterators, because files in /proc report a size of 0.
	std::string mapped((std::istreambuf_iterator<char>(maps)), std::istreambuf_iterator<char>());
	EXPECT_NE(mapped.find("libpelorix-fakekernel.so"), std::string::npos);

	pid_t daemon = pid_running("dralod-sim");
	// Needed before the next check: without a daemon its environment would read as empty and the
	// search for the library would pass for nothing.
	ASSERT_GT(daemon, 0);
	EXPECT_EQ(environ_of(daemon).find("libpelorix-fakekernel.so"), std::string::npos);
}

} // namespace
