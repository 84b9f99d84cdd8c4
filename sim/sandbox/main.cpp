// pelorix-sandbox: runs a command inside a simulated router. Fresh user,
// network, mount and pid namespaces; private /run, /var and /tmp; the router's
// interfaces as taps; the fixture root as PELORIX_ROOT; the ubus broker and
// the simulated management daemon around the command. Built against the
// system libubus, the broker is that system's ubusd and its ubus CLI is on
// the PATH.

#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "failure.h"
#include "interfaces.h"
#include "mounts.h"
#include "namespaces.h"
#include "services.h"
#include "stand_ins.h"

namespace {

constexpr int sandbox_failure = 125;
constexpr int usage_failure = 2;
constexpr int ready_limit_ms = 10000;
const char *const ubus_socket = PELORIX_UBUS_DEFAULT_SOCKET;
const char *const fake_dir = "/tmp/pelorix-fake";

// The defaults describe a full run with broker and daemon; an empty broker_program leaves the
// choice to the build.
struct Options {
	std::string fixture = PELORIX_FIXTURE_DIR "/dralod.json";
	std::string root = PELORIX_FIXTURE_DIR "/root";
	std::string interfaces = PELORIX_FIXTURE_DIR "/interfaces";
	std::vector<std::string> keep;
	std::string broker_program;
	bool broker = true;
	bool daemon = true;
	bool shell = false;
	std::vector<std::string> command;
};

const char usage[] =
	"usage: pelorix-sandbox [options] -- command [args...]\n"
	"       pelorix-sandbox [options] --shell\n"
	"Runs the command inside a simulated router and returns its exit status.\n"
	"  --fixture FILE     daemon state (JSON) for dralod-sim\n"
	"  --root DIR         fixture root exported as PELORIX_ROOT\n"
	"  --interfaces FILE  interfaces: name address netmask mtu mac, one a line\n"
	"  --keep PATH        keep PATH visible although it lies under /tmp, /var or /run\n"
	"  --broker PROGRAM   the ubus broker to start instead (run as PROGRAM -s SOCKET)\n"
	"  --no-daemon        start no simulated daemon\n"
	"  --no-broker        start no ubus broker (and so no daemon)\n"
	"  --shell            run an interactive shell instead of a command\n"
	"  -h, --help         this text\n"
	"The broker is the ubusd PELORIX_SANDBOX_BROKER names (with the ubus CLI of its\n"
	"prefix, bin/ubus, on the PATH), else pelorix-ubusd beside the sandbox, or on a\n"
	"build against the system libubus that system's ubusd, with its ubus CLI.\n"
	"Exit status: the command's; 125 when the sandbox cannot be set up; 2 for a\n"
	"bad command line.\n";

// Returns the status instead of exiting, so that "return fail(...)" in main still runs the
// destructor of Services and stops what was started.
int fail(const std::string &why)
{
	std::fprintf(stderr, "pelorix-sandbox: %s\n", why.c_str());
	return sandbox_failure;
}

// What is wrong with the command line, "" when nothing is; "help" for --help.
std::string parse_options(int argc, char **argv, Options &o)
{
	for (int i = 1; i < argc; i++) {
		std::string a = argv[i];
		// Options that take a value map to the string it goes into; --keep appends a new entry
		// each time, so it can be repeated.
		std::string *value = a == "--fixture"    ? &o.fixture :
				     a == "--root"       ? &o.root :
				     a == "--interfaces" ? &o.interfaces :
				     a == "--keep"       ? &o.keep.emplace_back() :
				     a == "--broker"     ? &o.broker_program : nullptr;
		if (value) {
			if (i + 1 >= argc)
				return a + " needs a value";
			*value = argv[++i];
		} else if (a == "--") {
			// Everything after "--" belongs to the command, even words that look like sandbox
			// options.
			o.command.assign(argv + i + 1, argv + argc);
			break;
		} else if (a == "-h" || a == "--help") {
			return "help";
		} else if (a == "--no-daemon") {
			o.daemon = false;
		} else if (a == "--no-broker") {
			// The daemon is switched off too, and no option turns it back on, so the order of the
			// two --no options does not matter.
			o.broker = o.daemon = false;
		} else if (a == "--shell") {
			o.shell = true;
		} else {
			return "unknown option '" + a + "'";
		}
	}
	// Past these two checks exactly one of shell and command is set; a bare "--" with nothing
	// after it counts as no command.
	if (o.shell && !o.command.empty())
		return "--shell and a command exclude each other";
	if (!o.shell && o.command.empty())
		return "no command: give -- COMMAND [ARGS...] or --shell";
	return "";
}

// Resolves symbolic links as well, so dir_of on the result names the directory that really holds
// the file. A path that cannot be resolved comes back unchanged, leaving the error to whoever
// opens it.
std::string absolute(const std::string &path)
{
	char real[PATH_MAX];
	return ::realpath(path.c_str(), real) ? std::string(real) : path;
}

std::string dir_of(const std::string &path)
{
	// "/a/b" gives "/a", "/a" gives "/", and a plain "a" gives ".".
	size_t slash = path.rfind('/');
	return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::string own_dir()
{
	char self[PATH_MAX];
	// readlink writes no terminator, so one byte of the buffer is held back for it.
	ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
	if (n <= 0)
		return ".";
	self[n] = '\0';
	return dir_of(self);
}

bool exists(const std::string &path)
{
	return ::access(path.c_str(), F_OK) == 0;
}

// Another release's ubusd for the same build, chosen at run time; the tests
// inside read it too.
const char *chosen_broker()
{
	const char *chosen = std::getenv("PELORIX_SANDBOX_BROKER");
	return chosen && *chosen ? chosen : nullptr;
}

// The broker named on the command line, else the chosen one, else the build's.
std::string broker_program(const Options &o, const std::string &bindir)
{
	if (!o.broker_program.empty())
		return absolute(o.broker_program);
	if (const char *chosen = chosen_broker())
		return absolute(chosen);
	return *PELORIX_SYSTEM_UBUSD ? PELORIX_SYSTEM_UBUSD : bindir + "/pelorix-ubusd";
}

// The ubus CLI of the chosen broker's prefix (sbin/ubusd beside bin/ubus),
// else the build's; empty for none.
std::string ubus_cli()
{
	if (const char *chosen = chosen_broker()) {
		std::string cli = dir_of(absolute(chosen)) + "/../bin/ubus";
		return exists(cli) ? cli : "";
	}
	return PELORIX_SYSTEM_UBUS_CLI;
}

// Everything the run reads from outside the private dirs.
std::vector<std::string> paths_needed(const Options &o, const std::string &bindir,
				      const std::string &cwd)
{
	std::vector<std::string> keep = o.keep;
	keep.insert(keep.end(), {cwd, bindir, PELORIX_SOURCE_DIR, o.root, dir_of(o.fixture),
				 dir_of(o.interfaces), dir_of(broker_program(o, bindir))});
	if (std::string cli = ubus_cli(); !cli.empty())
		keep.push_back(dir_of(cli));
	if (!o.command.empty() && o.command[0].find('/') != std::string::npos)
		keep.push_back(dir_of(absolute(o.command[0])));
	return keep;
}

pid_t command_pid = -1;

// The check for a positive pid matters: kill with -1, the value before the command starts, would
// signal every process within reach.
void forward_signal(int sig)
{
	if (command_pid > 0)
		::kill(command_pid, sig);
}

struct Services {
	Child broker{"pelorix-ubusd"};
	Child daemon{"dralod-sim"};

	// Runs on each return from main once services exists, including failed starts. The daemon goes
	// first, while its broker is still there.
	~Services()
	{
		stop_child(daemon);
		stop_child(broker);
	}
};

std::string start_broker(Child &broker, const std::string &program)
{
	// Keeps the last path component; without a slash, npos + 1 wraps to 0 and the whole name
	// stays.
	broker.name = program.substr(program.rfind('/') + 1);
	if (std::string err = start_child(broker, {program, "-s", ubus_socket}); !err.empty())
		return err;
	return wait_for_socket(broker, ubus_socket, ready_limit_ms);
}

// The system's ubus CLI comes first on the PATH, so a shell or a test finds
// it by name.
void add_ubus_cli_to_path()
{
	std::string cli = ubus_cli();
	if (cli.empty())
		return;
	const char *path = std::getenv("PATH");
	std::string dir = dir_of(cli);
	::setenv("PATH", (path && *path ? dir + ":" + path : dir).c_str(), 1);
}

// The daemon gets the pipe's write end by number and reports on it. The parent closes its own copy
// before waiting, because while it stayed open the read end could not reach end of file if the
// daemon died.
std::string start_daemon(Child &daemon, const std::string &bindir, const std::string &fixture)
{
	int ready[2];
	if (::pipe2(ready, O_CLOEXEC) != 0)
		return failure("pipe");
	std::string err = start_child(daemon,
				      {bindir + "/dralod-sim", "--fixture", fixture, "--ready-fd",
				       std::to_string(ready[1])},
				      {}, ready[1]);
	::close(ready[1]);
	if (err.empty())
		err = wait_for_ready(daemon, ready[0], ready_limit_ms);
	::close(ready[0]);
	return err;
}

std::vector<std::string> shell_command()
{
	const char *shell = std::getenv("SHELL");
	return {shell && *shell ? shell : "/bin/sh", "-i"};
}

} // namespace

int main(int argc, char **argv)
{
	Options o;
	if (std::string err = parse_options(argc, argv, o); err == "help") {
		std::fputs(usage, stdout);
		return 0;
	} else if (!err.empty()) {
		std::fprintf(stderr, "pelorix-sandbox: %s (pelorix-sandbox --help)\n", err.c_str());
		return usage_failure;
	}
	// Paths are made absolute and the working directory noted while the outside file system is
	// still in view.
	o.fixture = absolute(o.fixture);
	o.root = absolute(o.root);
	o.interfaces = absolute(o.interfaces);
	std::string bindir = own_dir();
	char cwd[PATH_MAX];
	if (!::getcwd(cwd, sizeof cwd))
		return fail(failure("getcwd"));
	// From here on o.command has at least one element, which the later use of o.command[0] relies
	// on.
	if (o.shell)
		o.command = shell_command();

	if (std::string err = enter_namespaces(); !err.empty())
		return fail("no sandbox: " + err);
	// Stays negative in the process that carries on inside; the one left outside gets the status
	// to exit with.
	int outside_status = -1;
	if (std::string err = fork_first_process(outside_status); !err.empty())
		return fail(err);
	// Left outside: the pid namespace has ended with its first process, so
	// nothing more may be started from here (a leak checker's tracer
	// included); leave at once.
	if (outside_status >= 0) {
		// _exit skips the stdio buffers, so they are flushed by hand.
		std::fflush(nullptr);
		::_exit(outside_status);
	}
	if (std::string err = make_private_runtime(paths_needed(o, bindir, cwd)); !err.empty())
		return fail(err);
	// Entering the directory again by name moves the process from the old mounts onto the new
	// ones.
	if (::chdir(cwd) != 0)
		return fail(failure(std::string("chdir ") + cwd));
	if (std::string err = make_interfaces(o.interfaces); !err.empty())
		return fail(err);
	// Needs the private /tmp in place; a directory that already exists counts as a failure.
	if (::mkdir(fake_dir, 0755) != 0)
		return fail(failure(std::string("mkdir ") + fake_dir));
	::setenv("PELORIX_ROOT", o.root.c_str(), 1);
	::setenv("PELORIX_FAKE_DIR", fake_dir, 1);
	add_ubus_cli_to_path();
	if (std::string err = install_stand_ins(fake_dir); !err.empty())
		return fail(err);

	std::signal(SIGINT, SIG_IGN);
	std::signal(SIGQUIT, SIG_IGN);
	std::signal(SIGTERM, forward_signal);
	std::signal(SIGHUP, forward_signal);

	Services services;
	if (o.broker)
		if (std::string err = start_broker(services.broker, broker_program(o, bindir));
		    !err.empty())
			return fail(err);
	if (o.daemon)
		if (std::string err = start_daemon(services.daemon, bindir, o.fixture); !err.empty())
			return fail(err);

	// Without the library beside the sandbox the preload is empty and the command still starts.
	std::string preload = bindir + "/libpelorix-fakekernel.so";
	Child command{o.command[0]};
	if (std::string err = start_child(command, o.command, exists(preload) ? preload : "");
	    !err.empty())
		return fail(err);
	// SIGTERM or SIGHUP arriving before this assignment is dropped by forward_signal.
	command_pid = command.pid;
	if (o.shell)
		std::fprintf(stderr, "pelorix-sandbox: simulated router up; leave the shell to stop it\n");
	// The status is taken before services is destroyed, so the broker and daemon last until the
	// command has ended.
	return wait_child(command);
}
