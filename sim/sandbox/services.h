// The programs a sandboxed run starts: the ubus broker and the simulated
// daemon around the command, which runs last.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

struct Child {
	std::string name;
	pid_t pid = -1;
};

// Starts argv[0] with argv (through the emulator when it is built for
// another machine); preload (may be empty) is added to LD_PRELOAD of that
// child only, and only when it is built for the same machine. The child gets SIGTERM when the sandbox goes away. If
// ready_fd >= 0 it is left open in the child, every other inherited
// descriptor above stderr is not touched (the command may rely on them).
// Empty on success, else what failed.
std::string start_child(Child &child, const std::vector<std::string> &argv,
			const std::string &preload = {}, int ready_fd = -1);

// Waits until the child accepts connections on the unix socket, or dies, or
// the limit passes. Empty once it accepts.
std::string wait_for_socket(Child &child, const std::string &path, int limit_ms);

// Waits until the child writes to (or closes) the pipe's read end fd.
// Empty once it has written.
std::string wait_for_ready(Child &child, int fd, int limit_ms);

// SIGTERM, then SIGKILL if it has not gone after a grace period. A child
// that ended before is reported on stderr, with how it ended.
void stop_child(Child &child);

// Waits for the child; its exit status, or 128 + signal number (and then
// which signal, on stderr).
int wait_child(Child &child);
