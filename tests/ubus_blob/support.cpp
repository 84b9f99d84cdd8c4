/*
 * Reads test vectors from under UBUS_BLOB_VECTORS and turns bytes into hex text. Names from
 * list_vectors keep their directory prefix, so they go straight into read_vector or
 * read_hex_vector. A file or directory that can't be opened throws, so a missing vector can't pass
 * as an empty one.
 */
#include "support.h"

#include <algorithm>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <stdexcept>

std::string to_hex(const Bytes &bytes)
{
	return sim::to_hex(bytes.data(), bytes.size(), 1, 16);
}

std::string read_vector(const std::string &name)
{
	std::string path = std::string(UBUS_BLOB_VECTORS) + "/" + name;
	std::ifstream in(path);
	if (!in)
		throw std::runtime_error("cannot read " + path);
	std::stringstream text;
	text << in.rdbuf();
	return text.str();
}

Bytes read_hex_vector(const std::string &name)
{
	return from_hex(read_vector(name));
}

std::vector<std::string> list_vectors(const std::string &dir, const std::string &suffix)
{
	std::vector<std::string> names;
	std::string path = std::string(UBUS_BLOB_VECTORS) + "/" + dir;
	DIR *d = opendir(path.c_str());
	if (!d)
		throw std::runtime_error("cannot list " + path);
	while (dirent *e = readdir(d)) {
		std::string name = e->d_name;
		if (name.size() > suffix.size() &&
		    name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
			names.push_back(dir + "/" + name);
	}
	closedir(d);
	// readdir gives no fixed order; sorting makes every run go through the vectors alike.
	std::sort(names.begin(), names.end());
	return names;
}

Bytes message_bytes(const blob_buf &b)
{
	auto *p = reinterpret_cast<const uint8_t *>(b.head);
	return Bytes(p, p + blob_raw_len(b.head));
}
