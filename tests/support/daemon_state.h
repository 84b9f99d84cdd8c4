// Edits of the simulated daemon's state for one test: read it, change one
// object's fields, write it back. sim::reset() restores the fixture.
#pragma once

#include "support/sim.h"

#include <cjson/cJSON.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace api_test {

struct JsonDeleter {
	void operator()(cJSON *j) const { cJSON_Delete(j); }
};
using Json = std::unique_ptr<cJSON, JsonDeleter>;

// Calls edit(state) on the parsed state, then installs the result.
template <typename Edit>
void edit_state(Edit edit)
{
	Json state(cJSON_Parse(sim::state().c_str()));
	if (!state)
		throw std::runtime_error("daemon state is not JSON");
	edit(state.get());
	std::unique_ptr<char, decltype(&cJSON_free)> text(cJSON_PrintUnformatted(state.get()),
							 cJSON_free);
	sim::set_state(text.get());
}

// Sets (or, with a null value, removes) one text field of a table object.
inline void set_field(const char *object, const char *field, const char *value)
{
	edit_state([&](cJSON *state) {
		cJSON *obj = cJSON_GetObjectItemCaseSensitive(state, object);
		if (!obj)
			throw std::runtime_error(std::string("no object ") + object);
		cJSON_DeleteItemFromObjectCaseSensitive(obj, field);
		if (value)
			cJSON_AddStringToObject(obj, field, value);
	});
}

// Replaces a whole object (table or list) with the given JSON text.
inline void set_object(const char *object, const char *json)
{
	edit_state([&](cJSON *state) {
		cJSON *value = cJSON_Parse(json);
		if (!value)
			throw std::runtime_error(std::string("bad JSON for ") + object);
		cJSON_DeleteItemFromObjectCaseSensitive(state, object);
		cJSON_AddItemToObject(state, object, value);
	});
}

} // namespace api_test
