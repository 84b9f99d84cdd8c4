// Every request the daemon objects received, typed, for the tests to read.
#pragma once

#include <string>
#include <vector>

#include "ubus.h"

struct RecordedField {
	std::string name;
	std::string type;
	std::string value;
};

struct Recorded {
	std::string object;
	std::string method;
	std::vector<RecordedField> fields;
};

class Recorder {
public:
	// msg is the request's data attribute; its fields are kept in order.
	void record(const char *object, const char *method, blob_attr *msg);
	void clear() { requests_.clear(); }
	const std::vector<Recorded> &all() const { return requests_; }

private:
	std::vector<Recorded> requests_;
};
