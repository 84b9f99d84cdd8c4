// Fresh user, network and mount namespaces for the calling process, with the
// caller mapped to root inside so mounts and interfaces can be made, and a
// pid namespace for its children, so the processes of one sandbox never see
// another's.
#pragma once

#include <string>

// Empty on success, else a message saying why the namespaces are missing.
std::string enter_namespaces();

// Forks the pid namespace's first process (its pid 1), which returns with
// status untouched and goes on setting up the sandbox. The caller, left
// outside, waits for it, forwards SIGTERM and SIGHUP to it, and returns with
// status set to its exit status (128 + signal when killed); it can start no
// process after that, the namespace having ended.
std::string fork_first_process(int &status);
