/*
 * Prepends PELORIX_ROOT, read on every call; empty counts as unset.
 */
#include "common/fixed_path.h"

#include <cstdlib>

std::string fixed_path(const char *path)
{
	const char *root = std::getenv("PELORIX_ROOT");
	if (!root || !*root)
		return path;
	return std::string(root) + path;
}
