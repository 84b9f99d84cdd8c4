// Children the library runs and waits for itself, whatever the host does
// with SIGCHLD: they send no signal at exit, so a host that ignores SIGCHLD
// does not have them reaped by the kernel, and a host whose handler reaps
// any child (waitpid(-1)) does not take their status.
#pragma once

#include <sys/types.h>

// What a child's status reads as when it cannot be had.
constexpr int child_status_lost = -1;
// The status of a child that could not run its program, as a shell has it.
constexpr int child_exec_failed = 127;

// Starts program (a path, or a name looked up in PATH) with argv, its
// standard output on out_fd when that is not -1. The child's pid, or -1
// with errno set.
pid_t start_child(const char *program, char *const argv[], int out_fd);

// Waits for a child of start_child: its wait status as waitpid gives it,
// or child_status_lost.
int wait_child(pid_t pid);

// A wait status as a shell reports it: the exit status, or 128 + the
// number of the signal that ended the child; child_status_lost stays.
int shell_status(int wait_status);
