/*
 * Puts an emulator's words in front of a program's argv and lays the result out as execv's
 * null-terminated pointer array.
 */
#include "support/process.h"

#include <sstream>

namespace sim {

std::vector<std::string> behind_emulator(const char *emulator, std::vector<std::string> argv)
{
	std::vector<std::string> words;
	std::istringstream in(emulator);
	// Splits on whitespace, so an empty emulator adds nothing.
	for (std::string w; in >> w;)
		words.push_back(w);
	words.insert(words.end(), argv.begin(), argv.end());
	return words;
}

std::vector<char *> exec_args(std::vector<std::string> &words)
{
	std::vector<char *> args;
	for (std::string &w : words)
		args.push_back(w.data());
	args.push_back(nullptr);
	return args;
}

} // namespace sim
