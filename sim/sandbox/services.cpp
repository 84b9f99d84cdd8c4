#include "services.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "common/unique.h"
#include "failure.h"
#include "programs.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto poll_step = std::chrono::milliseconds(10);
// Also bounds the wait for a child that closed its ready pipe without writing.
constexpr auto stop_grace = std::chrono::seconds(2);

// Reaps the child if it has ended, so it is never signalled afterwards.
bool gone(Child &child, int &status)
{
	if (::waitpid(child.pid, &status, WNOHANG) != child.pid)
		return false;
	child.pid = -1;
	return true;
}

std::string describe_end(const Child &child, int status)
{
	if (WIFEXITED(status))
		return child.name + " exited with status " + std::to_string(WEXITSTATUS(status));
	int sig = WTERMSIG(status);
	return child.name + " killed by signal " + std::to_string(sig) + " (" + strsignal(sig) + ")" +
	       (WCOREDUMP(status) ? ", core dumped" : "");
}

void report(const std::string &what)
{
	std::fprintf(stderr, "pelorix-sandbox: %s\n", what.c_str());
}

// The shell's convention: exit 3 stays 3, death by SIGKILL (9) becomes 137.
int status_of(int status)
{
	return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Connects for real, because a socket file can exist with nobody listening. The probe connection
// closes on return.
bool accepts(const std::string &path)
{
	UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
	sockaddr_un sun{};
	sun.sun_family = AF_UNIX;
	std::strncpy(sun.sun_path, path.c_str(), sizeof sun.sun_path - 1);
	return fd.valid() && ::connect(fd.get(), reinterpret_cast<sockaddr *>(&sun), sizeof sun) == 0;
}

// LD_PRELOAD keeps what the caller preloads already. Through the
// emulator's variable the fake also learns to drop the preload once loaded,
// so native children (sh, wget) do not inherit an object of the wrong class.
void add_preload(const std::string &var, const std::string &lib)
{
	if (var != "LD_PRELOAD") {
		::setenv(var.c_str(), ("LD_PRELOAD=" + lib + ",PELORIX_FAKE_EMULATED=1").c_str(), 1);
		return;
	}
	const char *old = std::getenv("LD_PRELOAD");
	// The new library goes in front, so its symbols are found before those of libraries already
	// listed.
	std::string value = old && *old ? lib + ":" + old : lib;
	::setenv("LD_PRELOAD", value.c_str(), 1);
}

} // namespace

std::string start_child(Child &child, const std::vector<std::string> &argv,
			const std::string &preload, int ready_fd)
{
	Launch launch = plan_launch(argv, preload);
	std::vector<char *> args;
	// The pointers lead into launch.argv, which must stay unchanged until execvp.
	for (const std::string &a : launch.argv)
		args.push_back(const_cast<char *>(a.c_str()));
	args.push_back(nullptr);

	pid_t parent = ::getpid();
	pid_t pid = ::fork();
	if (pid < 0)
		return failure(child.name + ": fork");
	if (pid == 0) {
		::prctl(PR_SET_PDEATHSIG, SIGTERM);
		// A parent that died before prctl took effect triggers no signal; a changed parent pid
		// reveals that case.
		if (::getppid() != parent)
			::_exit(127);
		// Ignored signals stay ignored across exec, so the defaults are restored for the program.
		std::signal(SIGINT, SIG_DFL);
		std::signal(SIGQUIT, SIG_DFL);
		// Clears close-on-exec in the child's copy only; the parent's descriptor keeps its flag.
		if (ready_fd >= 0)
			::fcntl(ready_fd, F_SETFD, 0);
		if (launch.preload)
			add_preload(launch.preload_var, preload);
		::execvp(args[0], args.data());
		// Reached only when execvp has failed.
		std::fprintf(stderr, "pelorix-sandbox: cannot run %s: %s\n", args[0], std::strerror(errno));
		::_exit(127);
	}
	child.pid = pid;
	return {};
}

std::string wait_for_socket(Child &child, const std::string &path, int limit_ms)
{
	auto until = Clock::now() + std::chrono::milliseconds(limit_ms);
	for (;;) {
		int status;
		if (gone(child, status))
			return describe_end(child, status) + " before listening on " + path;
		if (accepts(path))
			return {};
		if (Clock::now() >= until)
			return child.name + " did not listen on " + path + " within " +
			       std::to_string(limit_ms) + " ms";
		std::this_thread::sleep_for(poll_step);
	}
}

std::string wait_for_ready(Child &child, int fd, int limit_ms)
{
	auto until = Clock::now() + std::chrono::milliseconds(limit_ms);
	for (;;) {
		// The poll timeout sets the pace of this loop. End of file shows only when every write end
		// is closed, so the caller must have closed its own copy for an early close to be noticed.
		pollfd p{fd, POLLIN, 0};
		int n = ::poll(&p, 1, static_cast<int>(poll_step.count()));
		if (n > 0) {
			char byte;
			if (::read(fd, &byte, 1) == 1)
				return {};
			// Closed unwritten: the child is on its way out.
			auto grace = Clock::now() + stop_grace;
			int status;
			while (Clock::now() < grace) {
				if (gone(child, status))
					return describe_end(child, status) + " before it was ready";
				std::this_thread::sleep_for(poll_step);
			}
			return child.name + " closed its ready pipe without getting ready";
		}
		int status;
		if (gone(child, status))
			return describe_end(child, status) + " before it was ready";
		if (Clock::now() >= until)
			return child.name + " was not ready within " + std::to_string(limit_ms) + " ms";
	}
}

void stop_child(Child &child)
{
	if (child.pid <= 0)
		return;
	// Gone before it was asked to stop: the run lost it on the way.
	if (int status; gone(child, status)) {
		report(describe_end(child, status) + " while the command ran");
		return;
	}
	::kill(child.pid, SIGTERM);
	auto until = Clock::now() + stop_grace;
	int status;
	while (!gone(child, status)) {
		if (Clock::now() >= until) {
			::kill(child.pid, SIGKILL);
			::waitpid(child.pid, &status, 0);
			break;
		}
		std::this_thread::sleep_for(poll_step);
	}
	child.pid = -1;
}

int wait_child(Child &child)
{
	int status;
	while (::waitpid(child.pid, &status, 0) < 0)
		if (errno != EINTR) {
			report(failure("waiting for " + child.name));
			return 125;
		}
	child.pid = -1;
	// A test killed by a signal prints nothing itself.
	if (WIFSIGNALED(status))
		report(describe_end(child, status));
	return status_of(status);
}
