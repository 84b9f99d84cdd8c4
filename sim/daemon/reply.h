// Builds the daemon's answers from the state, bent by a fault when one
// applies.
#pragma once

#include "faults.h"
#include "json.h"

// How an answer wraps its fields; the same words as the library's.
enum class Envelope {
	object_table, // { object: { fields } }
	object_array, // { object: [ { fields }, ... ] }
	top_level,    // { fields }
};

// Initialises buf and builds the answer; body may be null (an empty
// answer of that shape). fault may be null.
void build_reply(blob_buf *buf, Envelope envelope, const char *object, const cJSON *body,
		 const Fault *fault);
