/*
 * Keeps each ubus object in its own heap record, because libubus works with pointers into that
 * record while the object is registered. add stores a record only once ubus has accepted it, and
 * remove unregisters the object before freeing it. sync_devices calls both to close the gap
 * between what is registered and what is wanted.
 */
#include "objects.h"

#include <set>

namespace {

const char device_prefix[] = "dralod.laninfo.";

bool is_device(const std::string &name)
{
	return name.compare(0, sizeof device_prefix - 1, device_prefix) == 0;
}

} // namespace

Objects::~Objects()
{
	for (auto &[name, r] : objects_)
		ubus_remove_object(ctx_, &r->object);
}

std::string Objects::add(const std::string &name, std::vector<ubus_method> methods)
{
	auto r = std::make_unique<Registered>();
	r->name = name;
	r->methods = std::move(methods);
	r->type.name = r->name.c_str();
	// The signature lists the named methods; a catch-all serves but is not
	// announced.
	r->type.methods = r->methods.data();
	r->type.n_methods = 0;
	while (r->type.n_methods < static_cast<int>(r->methods.size()) &&
	       r->methods[r->type.n_methods].name)
		r->type.n_methods++;
	r->object.name = r->name.c_str();
	r->object.type = &r->type;
	r->object.methods = r->methods.data();
	// Counts the catch-all as well: two named methods and a catch-all give 3 here but 2 in the
	// type.
	r->object.n_methods = static_cast<int>(r->methods.size());
	if (int err = ubus_add_object(ctx_, &r->object))
		return "cannot register " + name + ": " + ubus_strerror(err);
	objects_[name] = std::move(r);
	return {};
}

void Objects::remove(const std::string &name)
{
	auto it = objects_.find(name);
	if (it == objects_.end())
		return;
	ubus_remove_object(ctx_, &it->second->object);
	objects_.erase(it);
}

std::string Objects::sync_devices(const std::vector<int> &indexes,
				  const std::vector<ubus_method> &methods)
{
	// A set, so an index listed twice still gives one object.
	std::set<std::string> wanted;
	for (int idx : indexes)
		wanted.insert(device_prefix + std::to_string(idx));

	// Collected first, since remove erases from the map this loop walks.
	std::vector<std::string> stale;
	for (const auto &[name, r] : objects_)
		if (is_device(name) && !wanted.count(name))
			stale.push_back(name);
	for (const std::string &name : stale)
		remove(name);

	for (const std::string &name : wanted)
		if (!objects_.count(name))
			if (std::string err = add(name, methods); !err.empty())
				return err;
	return {};
}
