// The broker the tests start themselves: the one the sandbox was told to run
// (PELORIX_SANDBOX_BROKER, another release's ubusd for the same build), else
// the build's own.
#pragma once

#include <cstdlib>
#include <string>

inline std::string test_broker(const char *built)
{
	const char *chosen = std::getenv("PELORIX_SANDBOX_BROKER");
	return chosen && *chosen ? chosen : built;
}

// Its program name, as the process table shows it.
inline std::string test_broker_name(const char *built)
{
	std::string program = test_broker(built);
	return program.substr(program.rfind('/') + 1);
}
