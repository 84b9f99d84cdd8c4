// The sandbox's steps report what went wrong as text; empty means done.
#pragma once

#include <cerrno>
#include <cstring>
#include <string>

// what, then the reason errno gives.
inline std::string failure(const std::string &what)
{
	return what + ": " + std::strerror(errno);
}
