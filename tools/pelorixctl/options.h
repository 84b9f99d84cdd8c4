// The tool's options: what the command line sets before the operation.
#pragma once

#include <string>
#include <vector>

#include "library.h"
#include "record.h"

namespace ctl {

struct Options {
	std::string lib;
	std::string socket;  // -s: the broker's socket, "" for the library's default
	bool json = false;
	bool pretty = false;
	bool yes = false;
	Verbosity verbosity = Verbosity::quiet;
	bool replace = false; // record setters send only the fields given, the rest 0
	bool keep_going = false;
	bool help = false;
	bool version = false;
	DecodeOptions decode;
	std::vector<std::string> words; // the operation and what follows
};

// Reads the options up to the first word that is not one (or past "--"):
// "" or why they are refused.
std::string parse_options(int argc, char **argv, Options &o);

// Whether a word is one of the options (as "-q", "--lib" or "--lib=PATH"),
// so an argument after the operation can be told it is misplaced.
bool is_option(const std::string &word);

// The options part of --help.
extern const char options_help[];

} // namespace ctl
