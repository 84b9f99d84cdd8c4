/*
 * Holds two documents: the fixture as loaded, and the current state that requests change. load
 * fills both, replace touches only the current one, and reset goes back to the fixture even after
 * a replace. Pointers from find lead into the current document and die when it is swapped.
 */
#include "state.h"

#include <fstream>
#include <sstream>

namespace {

Json parse_object(const std::string &text, std::string &err)
{
	Json j(cJSON_Parse(text.c_str()));
	if (!j)
		err = "not JSON near: " + std::string(cJSON_GetErrorPtr() ? cJSON_GetErrorPtr() : "").substr(0, 40);
	else if (!cJSON_IsObject(j.get()))
		err = "not a JSON object";
	// Success is judged by err, so callers must pass it in empty.
	return err.empty() ? std::move(j) : Json();
}

} // namespace

std::string State::load(const std::string &path)
{
	std::ifstream in(path);
	if (!in)
		return "cannot read " + path;
	std::stringstream text;
	text << in.rdbuf();
	std::string err;
	fixture_ = parse_object(text.str(), err);
	if (!err.empty())
		return path + ": " + err;
	reset();
	return {};
}

void State::reset()
{
	// A deep copy, so later writes cannot reach the fixture.
	current_.reset(cJSON_Duplicate(fixture_.get(), true));
}

std::string State::replace(const std::string &text)
{
	std::string err;
	Json j = parse_object(text, err);
	if (err.empty())
		current_ = std::move(j);
	return err;
}

std::string State::dump() const
{
	char *text = cJSON_Print(current_.get());
	std::string out = text ? text : "{}";
	cJSON_free(text);
	return out;
}

cJSON *State::find(const char *object, const char *part) const
{
	cJSON *node = cJSON_GetObjectItemCaseSensitive(current_.get(), object);
	if (node && part)
		node = cJSON_GetObjectItemCaseSensitive(node, part);
	return node;
}

std::vector<int> State::device_indexes() const
{
	std::vector<int> out;
	const cJSON *dev;
	cJSON_ArrayForEach(dev, find("dralod.laninfo")) {
		const cJSON *idx = cJSON_GetObjectItemCaseSensitive(dev, "idx");
		// Entries without an int32 idx are skipped and get no device object.
		if (idx && is_int32(idx))
			out.push_back(idx->valueint);
	}
	return out;
}
