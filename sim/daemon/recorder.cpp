/*
 * Copies a request into strings of its own, so it can be read after the message is gone; a null
 * message records no fields.
 */
#include "recorder.h"

#include "json.h"

void Recorder::record(const char *object, const char *method, blob_attr *msg)
{
	Recorded r{object, method, {}};
	if (msg) {
		blob_attr *pos;
		size_t rem;
		blob_for_each_attr(pos, msg, rem) {
			const char *name = blob_is_extended(pos) ? blobmsg_name(pos) : "";
			r.fields.push_back({name, attr_type_name(pos), text_of_attr(pos)});
		}
	}
	requests_.push_back(std::move(r));
}
