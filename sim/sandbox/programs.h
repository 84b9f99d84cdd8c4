// Which machine a program is built for, so a cross build's programs are
// started through the emulator and get only a preload of their own kind.
#pragma once

#include <string>
#include <vector>

// The ELF machine of the file, or 0 when it is not an ELF file (a script).
int elf_machine(const std::string &path);

// The file execvp would run for name; name itself when not found.
std::string find_program(const std::string &name);

struct Launch {
	std::vector<std::string> argv; // with the emulator in front when needed
	std::string preload_var;       // LD_PRELOAD, or the emulator's variable
	bool preload = false;          // whether the preload suits the program
};

// How to start argv with preload (empty: none) from this sandbox.
Launch plan_launch(const std::vector<std::string> &argv, const std::string &preload);
