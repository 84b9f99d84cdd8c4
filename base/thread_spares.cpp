// One pthread key per kind of spare, made on first use. libpelorix is
// linked to stay mapped once loaded, so a thread that ends while the host
// unloads it still has the code its key destructors run. When this code is
// unloaded (with the process) the keys go and the unloading thread's own
// spares are freed; no thread that ends later calls into unmapped code.
#include "thread_spares.h"
#include "static_lock.h"

#include <mutex>
#include <pthread.h>

namespace {

// The kinds there are: the request buffer, the four list entry types and
// the client's spent context, with room to spare.
constexpr int kinds_max = 8;

struct Key {
	const SpareKind *kind;
	pthread_key_t key;
};

constinit StaticMutex keys_mutex;
Key keys[kinds_max];
int key_count;

// The key's value is the kind itself: non-null, so the destructor runs.
void at_thread_exit(void *kind)
{
	static_cast<const SpareKind *>(kind)->release();
}

const Key *key_of(const SpareKind &kind)
{
	std::lock_guard lock(keys_mutex);
	for (int i = 0; i < key_count; i++)
		if (keys[i].kind == &kind)
			return &keys[i];
	if (key_count == kinds_max || pthread_key_create(&keys[key_count].key, at_thread_exit) != 0)
		return nullptr;
	keys[key_count].kind = &kind;
	return &keys[key_count++];
}

__attribute__((destructor)) void delete_keys()
{
	std::lock_guard lock(keys_mutex);
	for (int i = 0; i < key_count; i++) {
		if (pthread_getspecific(keys[i].key))
			keys[i].kind->release();
		pthread_key_delete(keys[i].key);
	}
	key_count = 0;
}

} // namespace

bool may_keep_spares(const SpareKind &kind, SparePhase &phase)
{
	if (phase != SparePhase::none)
		return phase == SparePhase::kept;
	const Key *key = key_of(kind);
	if (!key || pthread_setspecific(key->key, const_cast<SpareKind *>(&kind)) != 0)
		return false;
	phase = SparePhase::kept;
	return true;
}
