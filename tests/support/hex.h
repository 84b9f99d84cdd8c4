// Bytes as hex digits and back: captured vectors, transcripts, the records
// the fakes write, raw replies handed to the simulated daemon.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sim {

// Two digits a byte, whitespace anywhere; throws on anything else.
std::vector<uint8_t> from_hex(const std::string &hex);

// Two digits a byte; with group set, a space after every group bytes, and
// with line set, a newline instead after every line bytes.
std::string to_hex(const void *data, size_t len, size_t group = 0, size_t line = 0);

} // namespace sim
