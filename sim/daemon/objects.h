// The ubus objects the daemon has registered, so per-device objects can
// follow the attached-device list when the state changes.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ubus.h"

class Objects {
public:
	explicit Objects(ubus_context *ctx) : ctx_(ctx) {}
	~Objects();

	// Registers name with these methods (names must outlive the object); a
	// method without a name, last, catches every other method.
	// Empty on success, else what failed.
	std::string add(const std::string &name, std::vector<ubus_method> methods);
	void remove(const std::string &name);
	bool has(const std::string &name) const { return objects_.count(name) != 0; }

	// Makes the registered "dralod.laninfo.N" objects exactly the given
	// indexes, each with the methods given.
	std::string sync_devices(const std::vector<int> &indexes,
				 const std::vector<ubus_method> &methods);

private:
	struct Registered {
		std::string name;
		std::vector<ubus_method> methods;
		ubus_object_type type{};
		ubus_object object{};
	};

	ubus_context *ctx_;
	std::map<std::string, std::unique_ptr<Registered>> objects_;
};
