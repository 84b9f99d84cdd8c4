// Steers and reads the fake WLAN driver's files under $PELORIX_FAKE_DIR.
#pragma once

#include "support/fake_dir.h"
#include "support/hex.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace wlan_fake {

using Bytes = std::vector<uint8_t>;

inline void write(const std::string &name, const std::string &content) { sim::write_fake(name, content); }
inline std::string read(const std::string &name) { return sim::read_fake(name); }

// Every request the driver received since the last reset, one line each.
inline std::vector<std::string> log() { return sim::read_fake_lines("wlan.log"); }

// Forgets requests, tables, MIB values, answers and scripts.
inline void reset()
{
	std::filesystem::path dir = sim::fake_dir();
	for (const auto &entry : std::filesystem::directory_iterator(dir))
		if (entry.path().filename().string().starts_with("wlan."))
			std::filesystem::remove(entry.path());
}

using sim::from_hex;

// The hex after "data=" in a log line.
inline Bytes logged_data(const std::string &line)
{
	size_t at = line.find("data=");
	return at == std::string::npos ? Bytes() : from_hex(line.substr(at + 5));
}

} // namespace wlan_fake
