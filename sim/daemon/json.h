// Between cJSON values (the daemon's state) and blobmsg attributes (the
// wire). JSON strings travel as STRING, integers as INT32 (INT64 when they
// do not fit), other numbers as DOUBLE, true/false as INT8, null as UNSPEC.
#pragma once

#include <cjson/cJSON.h>
#include <memory>
#include <string>

#include "ubus.h"

struct JsonDeleter {
	void operator()(cJSON *j) const { cJSON_Delete(j); }
};
using Json = std::unique_ptr<cJSON, JsonDeleter>;

// "STRING", "INT32", ...; "INVALID" for an attribute that fails validation.
const char *attr_type_name(const blob_attr *attr);

// The attribute's value as JSON (tables as objects, arrays as arrays,
// UNSPEC as hex text).
Json json_of_attr(const blob_attr *attr);

// The value as one line of text: strings as they are, numbers in decimal,
// containers as compact JSON, UNSPEC and invalid attributes as hex bytes.
std::string text_of_attr(const blob_attr *attr);

// Adds item under name (NULL inside arrays), typed as described above.
void add_json(blob_buf *buf, const char *name, const cJSON *item);

std::string hex_of(const void *data, size_t len);
// False when text (spaces allowed) is not an even run of hex digits.
bool bytes_of_hex(const std::string &text, std::string &bytes);

// Integral JSON number that fits 32 bits.
bool is_int32(const cJSON *item);
