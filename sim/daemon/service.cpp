// Serves the daemon contract: applies writes to the state and answers
// reads from it, as the contract table says.
#include <cctype>
#include <cstring>
#include <utility>
#include <vector>

#include "answer.h"
#include "contract.h"
#include "daemon.h"
#include "reply.h"

namespace {

// A request field converted to JSON; it owns its value, so users must copy what they put into the
// state.
struct Field {
	std::string name;
	Json value;
};

// Reads the request in order. The rename table ends at a row whose from is null, and a row whose
// to is null drops the field; null renames keep every name.
std::vector<Field> fields_of(blob_attr *msg, const Rename *renames)
{
	std::vector<Field> out;
	blob_attr *pos;
	size_t rem;
	blob_for_each_attr(pos, msg, rem) {
		if (!blob_is_extended(pos) || !blobmsg_check_attr(pos, false))
			continue;
		std::string name = blobmsg_name(pos);
		bool dropped = false;
		// The first matching row decides, so a new name is not looked up again.
		for (const Rename *r = renames; r && r->from; r++) {
			if (name == r->from) {
				dropped = !r->to;
				name = r->to ? r->to : "";
				break;
			}
		}
		if (!dropped)
			out.push_back({name, json_of_attr(pos)});
	}
	return out;
}

// The result points into fields and is good only while that vector is left alone. Of repeated
// names the first is found.
const Field *field_named(const std::vector<Field> &fields, const char *name)
{
	for (const Field &f : fields)
		if (f.name == name)
			return &f;
	return nullptr;
}

// MAC texts compare by their hex digits, whatever the case and separators.
std::string mac_key(const cJSON *text)
{
	std::string key;
	if (cJSON_IsString(text))
		for (const char *p = text->valuestring; *p; p++)
			if (std::isxdigit(static_cast<unsigned char>(*p)))
				key += static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
	return key;
}

bool same_value(const cJSON *a, const cJSON *b, const char *name)
{
	if (!a || !b)
		return false;
	// A MAC without a single hex digit matches nothing, not even another such text, so blank
	// addresses are not taken for the same device.
	if (!std::strcmp(name, "mac"))
		return !mac_key(a).empty() && mac_key(a) == mac_key(b);
	return cJSON_Compare(a, b, true);
}

// A write to a member the state lacks creates it.
cJSON *member_or_new(cJSON *parent, const char *name, bool array)
{
	// A null or non-object parent gives null, which lets target_of nest two calls without a check
	// between them. An existing member is returned whatever its type, so callers test it
	// themselves.
	if (!cJSON_IsObject(parent))
		return nullptr;
	cJSON *node = cJSON_GetObjectItemCaseSensitive(parent, name);
	if (!node) {
		node = array ? cJSON_CreateArray() : cJSON_CreateObject();
		cJSON_AddItemToObject(parent, name, node);
	}
	return node;
}

cJSON *target_of(State &state, const ContractRow &row, bool array)
{
	if (!row.part)
		return member_or_new(state.root(), row.state, array);
	return member_or_new(member_or_new(state.root(), row.state, false), row.part, array);
}

// Members the request does not name stay as they are. A null table, as when no entry matched, is
// ignored.
void merge(cJSON *table, const std::vector<Field> &fields)
{
	if (!cJSON_IsObject(table))
		return;
	for (const Field &f : fields) {
		// The table takes ownership of what it is given, while the field still frees its own
		// value.
		cJSON *copy = cJSON_Duplicate(f.value.get(), true);
		if (cJSON_GetObjectItemCaseSensitive(table, f.name.c_str()))
			cJSON_ReplaceItemInObjectCaseSensitive(table, f.name.c_str(), copy);
		else
			cJSON_AddItemToObject(table, f.name.c_str(), copy);
	}
}

cJSON *entry_where(cJSON *array, const char *name, const cJSON *value)
{
	cJSON *entry;
	cJSON_ArrayForEach(entry, array)
		if (same_value(cJSON_GetObjectItemCaseSensitive(entry, name), value, name))
			return entry;
	return nullptr;
}

// One above the highest index in use, so gaps are not filled: 1, 2 and 5 give 6, and an empty list
// gives 1.
int next_index(const cJSON *array)
{
	int next = 1;
	const cJSON *entry;
	cJSON_ArrayForEach(entry, array) {
		const cJSON *idx = cJSON_GetObjectItemCaseSensitive(entry, "idx");
		if (idx && is_int32(idx) && idx->valueint >= next)
			next = idx->valueint + 1;
	}
	return next;
}

void add_to_list(cJSON *array, const std::vector<Field> &fields)
{
	if (!cJSON_IsArray(array))
		return;
	// A known MAC updates its entry instead of adding a second one; a request without a MAC is
	// always appended.
	const Field *mac = field_named(fields, "mac");
	cJSON *entry = mac ? entry_where(array, "mac", mac->value.get()) : nullptr;
	if (!entry) {
		entry = cJSON_CreateObject();
		cJSON_AddNumberToObject(entry, "idx", next_index(array));
		cJSON_AddItemToArray(array, entry);
	}
	// Runs after idx is set, so an idx in the request replaces the generated one.
	merge(entry, fields);
}

// Deletes by idx if the request has one, otherwise by MAC. When idx is given, the MAC is ignored
// even if no entry has that idx.
void delete_from_list(cJSON *array, const std::vector<Field> &fields)
{
	for (const char *key : {"idx", "mac"}) {
		const Field *f = field_named(fields, key);
		if (!f)
			continue;
		// The search starts over after each deletion, because the freed entry cannot lead to the
		// next; every match goes.
		while (cJSON *entry = entry_where(array, key, f->value.get()))
			cJSON_Delete(cJSON_DetachItemViaPointer(array, entry));
		return;
	}
}

void apply_write(Daemon &d, const ContractRow &row, const char *object, blob_attr *msg)
{
	std::vector<Field> fields = fields_of(msg, row.renames);
	switch (row.action) {
	case Action::merge:
		merge(target_of(d.state, row, false), fields);
		break;
	case Action::merge_device: {
		int idx;
		device_index_of(object, idx);
		Json key(cJSON_CreateNumber(idx));
		// The object's index picks the entry: index 3 changes the one whose idx is 3. Without such
		// an entry, merge gets null and does nothing.
		merge(entry_where(target_of(d.state, row, true), "idx", key.get()), fields);
		break;
	}
	case Action::add_to_list:
		add_to_list(target_of(d.state, row, true), fields);
		break;
	case Action::delete_from_list:
		delete_from_list(target_of(d.state, row, true), fields);
		break;
	default:
		break;
	}
}

void build_read(Daemon &d, blob_buf *buf, const ContractRow &row, const char *object,
		blob_attr *msg, const Fault *fault)
{
	// Null when the state lacks the member; build_reply then sends an empty answer of the right
	// shape.
	const cJSON *body = row.part ? d.state.find(row.state, row.part) : d.state.find(row.state);
	switch (row.action) {
	case Action::read_table:
		build_reply(buf, Envelope::object_table, object, body, fault);
		break;
	case Action::read_list:
		build_reply(buf, Envelope::object_array, object, body, fault);
		break;
	// Looks up one list entry by the request's MAC and sends its fields without a wrapper. No MAC
	// or no match gives an empty answer.
	default: {
		std::vector<Field> fields = fields_of(msg, nullptr);
		const Field *mac = field_named(fields, "mac");
		const cJSON *entry = mac ? entry_where(const_cast<cJSON *>(body), "mac", mac->value.get()) : nullptr;
		build_reply(buf, Envelope::top_level, object, entry, fault);
		break;
	}
	}
}

int serve_contract(ubus_context *ctx, ubus_object *obj, ubus_request_data *req,
		   const char *method, blob_attr *msg)
{
	Daemon &d = daemon_instance();
	d.recorder.record(obj->name, method, msg);
	std::vector<const ContractRow *> rows = rows_for(obj->name, method);
	if (rows.empty())
		return UBUS_STATUS_METHOD_NOT_FOUND;
	// Taken only for a method the contract knows, so a refused request does not ask for a fault.
	std::optional<Fault> fault = d.faults.take(obj->name, method);

	const ContractRow *read = nullptr;
	// All writes are applied before the reply is built, so a method with both kinds of row answers
	// with the changed state. Each write row reads the message again with its own renames.
	for (const ContractRow *row : rows) {
		if (is_reply(row->action))
			read = row;
		else
			apply_write(d, *row, obj->name, msg);
	}

	blob_buf buf{};
	if (read)
		build_read(d, &buf, *read, obj->name, msg, fault ? &*fault : nullptr);
	int status = answer(ctx, req, read ? buf.head : nullptr, fault ? &*fault : nullptr);
	blob_buf_free(&buf);
	return status;
}

// The contract's methods with their fields, then a catch-all, so a request
// for a method the daemon lacks is still recorded (and refused). A method
// named by unannounced is served by the catch-all, outside the signature.
std::vector<ubus_method> methods_of(const char *object, const std::string &unannounced = "")
{
	std::vector<ubus_method> methods;
	for (const char *m : contract_methods(object)) {
		Args args = contract_args(object, m);
		if (m != unannounced)
			methods.push_back({m, serve_contract, 0, 0, args.rows, args.count});
	}
	methods.push_back({nullptr, serve_contract, 0, 0, nullptr, 0});
	return methods;
}

} // namespace

std::string register_contract(Daemon &d)
{
	// Objects that unannounce altered are removed here so that the steps below register them again
	// with their full signature. Other registered objects are left alone.
	for (const std::string &object : d.unannounced)
		d.objects.remove(object);
	d.unannounced.clear();
	for (const char *object : contract_objects()) {
		// Device objects exist once per index, so sync_device_objects handles them at the end.
		if (!std::strcmp(object, device_object) || d.objects.has(object))
			continue;
		if (std::string err = d.objects.add(object, methods_of(object)); !err.empty())
			return err;
	}
	return sync_device_objects(d);
}

std::string sync_device_objects(Daemon &d)
{
	return d.objects.sync_devices(d.state.device_indexes(), methods_of(device_object));
}

std::string unannounce(Daemon &d, const std::string &object, const std::string &method)
{
	int idx;
	// Numbered device objects share one set of contract rows, kept under the common name.
	const char *row = device_index_of(object.c_str(), idx) ? device_object : object.c_str();
	if (!d.objects.has(object) || rows_for(row, method.c_str()).empty())
		return "no such object and method: " + object + " " + method;
	// The signature is given at registration, so changing it means removing the object and adding
	// it again. The checks above come first, so an unknown name changes nothing.
	d.objects.remove(object);
	d.unannounced.insert(object);
	return d.objects.add(object, methods_of(row, method));
}
