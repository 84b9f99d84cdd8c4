// Every object and method the management daemon serves, and what each does
// with the state. Several rows may share an object and method; they act in
// table order.
#pragma once

#include <vector>

#include "ubus.h"

enum class Action {
	read_table,       // answer the state table inside a table named after the object
	read_list,        // answer the state array as an array named after the object
	read_device_type, // answer the "devcfg" entry of the request's "mac" at the top level
	merge,            // write the request's fields into the state table
	merge_device,     // same, into the attached device whose "idx" is in the object name
	add_to_list,      // append the request's fields as a new entry with the next "idx"
	delete_from_list, // remove the entries matching the request's "idx", else its "mac"
};

// A request field stored under another name; to == nullptr drops it.
struct Rename {
	const char *from;
	const char *to;
};

// The request fields a method takes, as its lookup signature announces them.
struct Args {
	const blobmsg_policy *rows;
	int count;
};

struct ContractRow {
	const char *object;   // "dralod.laninfo.%d" stands for one object per device
	const char *method;
	Action action;
	const char *state;    // top-level state member
	const char *part;     // member inside it, or nullptr
	const Rename *renames;// nullptr-terminated, or nullptr
	Args args;            // on the first row of its object and method
};

extern const ContractRow contract[];
extern const unsigned contract_rows;

// The object name that stands for all per-device objects.
extern const char device_object[];

bool is_reply(Action a);

// Rows for a request, in table order; a per-device object name finds the
// rows of device_object.
std::vector<const ContractRow *> rows_for(const char *object, const char *method);

// The fields object.method takes; none for a method outside the table.
Args contract_args(const char *object, const char *method);

// Distinct object names of the table and the methods of each, in order.
std::vector<const char *> contract_objects();
std::vector<const char *> contract_methods(const char *object);

// The device index in "dralod.laninfo.N"; false for any other name.
bool device_index_of(const char *object, int &idx);
