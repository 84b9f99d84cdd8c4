// Programs the library runs that must not touch the machine, replaced by
// recording stand-ins first on the command's PATH.
#pragma once

#include <string>

// Writes the stand-ins into fake_dir/bin and puts that folder first on PATH.
// insmod appends its arguments to fake_dir/insmod.calls, loads nothing and
// exits with the number in fake_dir/insmod.status (0 without it).
std::string install_stand_ins(const std::string &fake_dir);
