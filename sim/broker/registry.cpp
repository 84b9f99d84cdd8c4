// Ids and the object registry.
#include "broker.h"

namespace {

// Ids below this are reserved (event, ACL and monitor objects and more).
constexpr uint32_t first_id = 1024;
// Read without byte-order conversion by a little-endian client, this id
// comes out as 1, which clients refuse.
constexpr uint32_t refused_id = 0x01000000;

} // namespace

template <class Map> uint32_t Broker::fresh_id(const Map &used)
{
	for (;;) {
		uint32_t id = uint32_t(rng_());
		if (id >= first_id && id != refused_id && !used.count(id))
			return id;
	}
}

template uint32_t Broker::fresh_id(const std::map<uint32_t, std::unique_ptr<Client>> &);

Object *Broker::add_object(Client &owner, const std::string &path, ObjectType *type)
{
	auto obj = std::make_unique<Object>();
	obj->id = fresh_id(objects_);
	obj->path = path;
	obj->type = type;
	obj->owner = &owner;
	if (type)
		type->objects++;
	Object *ref = obj.get();
	objects_.emplace(ref->id, std::move(obj));
	if (!path.empty())
		paths_.emplace(path, ref);
	return ref;
}

ObjectType *Broker::add_type(const blob_attr *signature)
{
	auto type = std::make_unique<ObjectType>();
	type->id = fresh_id(types_);
	auto *p = static_cast<const uint8_t *>(blob_data(signature));
	type->signature.assign(p, p + blob_len(signature));
	ObjectType *ref = type.get();
	types_.emplace(ref->id, std::move(type));
	return ref;
}

bool Broker::remove_object(Object *obj)
{
	bool type_gone = false;
	if (obj->type && --obj->type->objects == 0) {
		types_.erase(obj->type->id);
		type_gone = true;
	}
	if (!obj->path.empty())
		paths_.erase(obj->path);
	objects_.erase(obj->id);
	return type_gone;
}

void Broker::remove_objects_of(Client &c)
{
	for (auto it = objects_.begin(); it != objects_.end();) {
		Object *obj = it->second.get();
		++it;
		if (obj->owner == &c)
			remove_object(obj);
	}
}
