// Steers and reads the fake WLAN driver's files under $PELORIX_FAKE_DIR.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace wlan_fake {

using Bytes = std::vector<uint8_t>;

inline std::string path(const std::string &name)
{
	const char *dir = std::getenv("PELORIX_FAKE_DIR");
	return std::string(dir ? dir : "/nonexistent") + "/" + name;
}

inline void write(const std::string &name, const std::string &content)
{
	std::ofstream(path(name), std::ios::binary | std::ios::trunc) << content;
}

inline std::string read(const std::string &name)
{
	std::ifstream in(path(name), std::ios::binary);
	std::stringstream s;
	s << in.rdbuf();
	return s.str();
}

// Every request the driver received since the last reset, one line each.
inline std::vector<std::string> log()
{
	std::vector<std::string> lines;
	std::ifstream in(path("wlan.log"));
	for (std::string line; std::getline(in, line);)
		lines.push_back(line);
	return lines;
}

// Forgets requests, tables, MIB values, answers and scripts.
inline void reset()
{
	std::filesystem::path dir = path("");
	for (const auto &entry : std::filesystem::directory_iterator(dir))
		if (entry.path().filename().string().starts_with("wlan."))
			std::filesystem::remove(entry.path());
}

inline std::string hex(const void *data, size_t n)
{
	static const char digits[] = "0123456789abcdef";
	std::string s;
	for (size_t i = 0; i < n; i++) {
		uint8_t c = static_cast<const uint8_t *>(data)[i];
		s += digits[c >> 4];
		s += digits[c & 15];
	}
	return s;
}

inline Bytes from_hex(const std::string &hex)
{
	Bytes out;
	for (size_t i = 0; i + 1 < hex.size(); i += 2)
		out.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
	return out;
}

// The hex after "data=" in a log line.
inline Bytes logged_data(const std::string &line)
{
	size_t at = line.find("data=");
	return at == std::string::npos ? Bytes() : from_hex(line.substr(at + 5));
}

} // namespace wlan_fake
