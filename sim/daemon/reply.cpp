/*
 * Writes a JSON body into a blob buffer in the shape the envelope asks for, passing the fault down
 * so that each level can bend its own part. Fields are dropped, retyped or lengthened one by one,
 * extras go into each table, a stray entry goes into a list, and filler is added last, outside the
 * envelope. A null fault changes nothing.
 */
#include "reply.h"

#include <cstdlib>
#include <string>

namespace {

constexpr size_t filler_chunk = 4000;

bool is(const Fault *f, FaultKind kind)
{
	return f && f->kind == kind;
}

void add_extras(blob_buf *buf)
{
	blobmsg_add_string(buf, "pelorix_extra_text", "unexpected");
	blobmsg_add_u32(buf, "pelorix_extra_number", 12345);
	void *t = blobmsg_open_table(buf, "pelorix_extra_table");
	blobmsg_add_string(buf, "inner", "value");
	blobmsg_close_table(buf, t);
	void *a = blobmsg_open_array(buf, "pelorix_extra_array");
	blobmsg_add_u32(buf, nullptr, 1);
	blobmsg_add_string(buf, nullptr, "two");
	blobmsg_close_array(buf, a);
}

// One field, as the fault wants it.
void add_field(blob_buf *buf, const cJSON *item, const Fault *f)
{
	const char *name = item->string;
	bool hit = f && f->hits(name);
	if (hit && f->kind == FaultKind::Missing)
		return;
	if (hit && f->kind == FaultKind::WrongType && cJSON_IsString(item)) {
		// atoi never fails: "12ab" becomes 12 and "abc" becomes 0.
		blobmsg_add_u32(buf, name, static_cast<uint32_t>(std::atoi(item->valuestring)));
		return;
	}
	if (hit && f->kind == FaultKind::WrongType && cJSON_IsNumber(item)) {
		// The fraction is cut off, so 3.7 goes out as "3".
		blobmsg_add_string(buf, name, std::to_string(static_cast<long long>(item->valuedouble)).c_str());
		return;
	}
	if (hit && f->kind == FaultKind::LongText && cJSON_IsString(item)) {
		std::string text = item->valuestring;
		// With length 10, "abc" gets seven x's; a text already that long is sent as it is.
		if (text.size() < static_cast<size_t>(f->length))
			text.append(f->length - text.size(), 'x');
		blobmsg_add_string(buf, name, text.c_str());
		return;
	}
	add_json(buf, name, item);
}

void add_fields(blob_buf *buf, const cJSON *table, const Fault *f)
{
	if (is(f, FaultKind::Extra))
		add_extras(buf);
	const cJSON *item;
	cJSON_ArrayForEach(item, table)
		add_field(buf, item, f);
}

void add_list(blob_buf *buf, const char *object, const cJSON *array, const Fault *f)
{
	void *list = blobmsg_open_array(buf, object);
	bool stray_added = false;
	const cJSON *entry;
	cJSON_ArrayForEach(entry, array) {
		if (cJSON_IsObject(entry)) {
			void *t = blobmsg_open_table(buf, nullptr);
			add_fields(buf, entry, f);
			blobmsg_close_table(buf, t);
		} else {
			add_json(buf, nullptr, entry);
		}
		// The stray follows the first entry, so a reader meets it among real ones. An empty list
		// gets it from the check after the loop.
		if (is(f, FaultKind::NonTable) && !stray_added) {
			blobmsg_add_string(buf, nullptr, "not a table");
			stray_added = true;
		}
	}
	if (is(f, FaultKind::NonTable) && !stray_added)
		blobmsg_add_string(buf, nullptr, "not a table");
	blobmsg_close_array(buf, list);
}

void add_filler(blob_buf *buf, size_t size)
{
	std::string chunk(filler_chunk, 'f');
	// Adds whole chunks, so the length may pass size: 10000 takes three. A failed add must end the
	// loop, as the length would no longer grow.
	while (blob_len(buf->head) < size)
		if (blobmsg_add_string(buf, "pelorix_filler", chunk.c_str()) != 0)
			return;
}

} // namespace

void build_reply(blob_buf *buf, Envelope envelope, const char *object, const cJSON *body,
		 const Fault *fault)
{
	blob_buf_init(buf, 0);
	switch (envelope) {
	case Envelope::object_table: {
		void *t = blobmsg_open_table(buf, object);
		add_fields(buf, body, fault);
		blobmsg_close_table(buf, t);
		break;
	}
	case Envelope::object_array:
		add_list(buf, object, body, fault);
		break;
	case Envelope::top_level:
		add_fields(buf, body, fault);
		break;
	}
	if (is(fault, FaultKind::Oversize))
		add_filler(buf, static_cast<size_t>(fault->size));
}
