// Builds the daemon's answers from the state, bent by a fault when one
// applies.
#pragma once

#include "faults.h"
#include "json.h"

enum class Shape {
	Table,    // { object: { fields } }
	List,     // { object: [ { fields }, ... ] }
	TopLevel, // { fields }
};

// Initialises buf and builds the answer; body may be null (an empty
// answer of that shape). fault may be null.
void build_reply(blob_buf *buf, Shape shape, const char *object, const cJSON *body,
		 const Fault *fault);
