#include "faults/services.h"

#include "support/broker.h"
#include "support/process.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace faults {
namespace {

const char socket_path[] = PELORIX_UBUS_DEFAULT_SOCKET;
constexpr int poll_ms = 10;
constexpr int patience_polls = 3000; // 30 s: only a broken run gets there

// argv, behind the emulator in a cross build (the test runs under it too,
// and the kernel cannot start the target's programs on its own).
pid_t start(std::vector<std::string> argv, int keep_fd = -1)
{
	std::vector<std::string> words = sim::behind_emulator(PELORIX_TEST_EMULATOR, std::move(argv));
	std::vector<char *> args = sim::exec_args(words);
	pid_t pid = ::fork();
	if (pid < 0)
		throw std::runtime_error("fork failed");
	if (pid == 0) {
		// Clears close-on-exec in the child only, so the started program inherits this one
		// descriptor and the test's own copy keeps its flag.
		if (keep_fd >= 0)
			::fcntl(keep_fd, F_SETFD, 0);
		::execv(args[0], args.data());
		::_exit(127);
	}
	return pid;
}

bool broker_accepts()
{
	int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
	sockaddr_un sun = {};
	sun.sun_family = AF_UNIX;
	std::strncpy(sun.sun_path, socket_path, sizeof sun.sun_path - 1);
	bool ok = fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr *>(&sun), sizeof sun) == 0;
	if (fd >= 0)
		::close(fd);
	return ok;
}

// How the child ended, once it has ("" while it runs): reaped then.
std::string ended(pid_t &pid)
{
	int status;
	if (pid <= 0 || ::waitpid(pid, &status, WNOHANG) != pid)
		return "";
	pid = -1;
	return sim::describe_end(status);
}

void reap(pid_t &pid, int sig)
{
	// A moved-from or already reaped Service holds -1, and kill(-1) would signal every process it
	// may.
	if (pid <= 0)
		return;
	::kill(pid, sig);
	int status;
	while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
	}
	pid = -1;
}

} // namespace

void wait_until(bool (*pred)(), const std::string &what)
{
	for (int i = 0; i < patience_polls; i++) {
		if (pred())
			return;
		std::this_thread::sleep_for(std::chrono::milliseconds(poll_ms));
	}
	throw std::runtime_error("waited in vain for " + what);
}

Service Service::broker()
{
	return started_broker(test_broker(PELORIX_UBUSD).c_str());
}

Service Service::own_broker()
{
	return started_broker(PELORIX_OWN_UBUSD);
}

Service Service::started_broker(const char *program)
{
	// A broker killed earlier leaves its socket file behind.
	::unlink(socket_path);
	Service s(start({program, "-s", socket_path}));
	for (int i = 0; i < patience_polls; i++) {
		if (broker_accepts())
			return s;
		if (std::string end = ended(s.pid_); !end.empty())
			throw std::runtime_error(std::string(program) + " " + end + " before listening on " +
						 socket_path);
		std::this_thread::sleep_for(std::chrono::milliseconds(poll_ms));
	}
	throw std::runtime_error(std::string(program) + " did not listen on " + socket_path);
}

Service Service::daemon()
{
	int ready[2];
	if (::pipe2(ready, O_CLOEXEC) != 0)
		throw std::runtime_error("pipe failed");
	Service s(start({PELORIX_DAEMON, "--fixture", PELORIX_FIXTURE, "--ready-fd",
			 std::to_string(ready[1])},
			ready[1]));
	::close(ready[1]);
	char byte;
	ssize_t n;
	while ((n = ::read(ready[0], &byte, 1)) < 0 && errno == EINTR) {
	}
	::close(ready[0]);
	if (n != 1) {
		// Closed unwritten: the daemon is on its way out.
		std::string end;
		for (int i = 0; i < patience_polls && end.empty(); i++) {
			std::this_thread::sleep_for(std::chrono::milliseconds(poll_ms));
			end = ended(s.pid_);
		}
		throw std::runtime_error("dralod-sim did not get ready" + (end.empty() ? "" : ": " + end));
	}
	return s;
}

Service::Service(Service &&other) noexcept : pid_(other.pid_)
{
	other.pid_ = -1;
}

Service &Service::operator=(Service &&other) noexcept
{
	if (this != &other) {
		// In an assignment from a factory the new process is already running when the old one is
		// stopped here.
		reap(pid_, SIGTERM);
		pid_ = other.pid_;
		other.pid_ = -1;
	}
	return *this;
}

Service::~Service()
{
	reap(pid_, SIGTERM);
}

void Service::kill()
{
	reap(pid_, SIGKILL);
}

} // namespace faults
