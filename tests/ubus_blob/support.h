// Helpers for the blob tests: vectors on disk, hex, an owned blob_buf.
#pragma once

#include "support/hex.h"

#include <libubox/blobmsg.h>

#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;
using sim::from_hex;

// The vectors' layout: "83 00 00 0a", sixteen bytes a line.
std::string to_hex(const Bytes &bytes);

// A file under the vectors folder, read whole.
std::string read_vector(const std::string &name);
Bytes read_hex_vector(const std::string &name);
std::vector<std::string> list_vectors(const std::string &dir, const std::string &suffix);

// Whole message from the head attribute, raw length bytes.
Bytes message_bytes(const blob_buf &b);

struct OwnedBuf {
	blob_buf b{};
	OwnedBuf() = default;
	OwnedBuf(const OwnedBuf &) = delete;
	OwnedBuf &operator=(const OwnedBuf &) = delete;
	~OwnedBuf() { blob_buf_free(&b); }
};
