#include "support.h"

#include <algorithm>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <stdexcept>

Bytes from_hex(const std::string &hex)
{
	Bytes out;
	std::istringstream in(hex);
	std::string token;
	while (in >> token)
		out.push_back(uint8_t(std::stoul(token, nullptr, 16)));
	return out;
}

std::string to_hex(const Bytes &bytes)
{
	static const char digits[] = "0123456789abcdef";
	std::string out;
	for (size_t i = 0; i < bytes.size(); i++) {
		if (i)
			out += i % 16 ? ' ' : '\n';
		out += digits[bytes[i] >> 4];
		out += digits[bytes[i] & 15];
	}
	return out;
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
	std::sort(names.begin(), names.end());
	return names;
}

Bytes message_bytes(const blob_buf &b)
{
	auto *p = reinterpret_cast<const uint8_t *>(b.head);
	return Bytes(p, p + blob_raw_len(b.head));
}
