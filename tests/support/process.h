// Starting the programs of the simulated router from a test.
#pragma once

#include <string>
#include <vector>

namespace sim {

// argv behind the emulator's words (empty outside a cross build, where the
// kernel cannot start the target's programs on its own).
std::vector<std::string> behind_emulator(const char *emulator, std::vector<std::string> argv);

// execv's argument array over words, which must outlive it.
std::vector<char *> exec_args(std::vector<std::string> &words);

// How a child ended, from its wait status: "exited with status 1",
// "killed by signal 11 (Segmentation fault)".
std::string describe_end(int status);

} // namespace sim
