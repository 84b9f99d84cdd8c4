// The simulated daemon's own contract against the library's requests: every
// request the library makes is served with the same fields and types, and
// the daemon serves nothing the library does not ask, unless listed below
// with its reason. The two are written apart; this holds them together.
#include "bridge/requests.h"
#include "daemon/contract.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

namespace {

// Served by the daemon, asked by no request of the library: "object method"
// or "object method field", with why it stays.
const std::map<std::string, const char *> served_unasked = {};

const char *type_name(int type)
{
	return type == BLOBMSG_TYPE_STRING ? "STRING" : type == BLOBMSG_TYPE_INT32 ? "INT32" : "other";
}

const blobmsg_policy *arg_named(const Args &args, const char *name)
{
	for (int i = 0; i < args.count; i++)
		if (!std::strcmp(args.rows[i].name, name))
			return &args.rows[i];
	return nullptr;
}

TEST(Contract, ServesEveryRequestWithItsFieldsAndTypes)
{
	for (const RequestShape &r : request_shapes)
		for (const ObjectRow &object : r.objects) {
			std::string subject = std::string(r.name) + ": " + object.name + " " + r.method;
			std::vector<const ContractRow *> rows = rows_for(object.name, r.method);
			ASSERT_FALSE(rows.empty()) << subject << " is not served";
			bool read = false;
			for (const ContractRow *row : rows)
				read = read || is_reply(row->action);
			EXPECT_EQ(read, r.reply != nullptr) << subject << ": a read on one side only";
			Args args = contract_args(object.name, r.method);
			for (const blobmsg_policy &field : r.fields) {
				const blobmsg_policy *arg = arg_named(args, field.name);
				if (!arg)
					ADD_FAILURE() << subject << ": the daemon takes no field " << field.name;
				else
					EXPECT_STREQ(type_name(arg->type), type_name(field.type))
						<< subject << ": field " << field.name;
			}
		}
}

// Whether a request of the library sends method to object, with field when
// one is named.
bool asked(const char *object, const char *method, const char *field = nullptr)
{
	for (const RequestShape &r : request_shapes)
		for (const ObjectRow &o : r.objects) {
			if (std::strcmp(o.name, object) || std::strcmp(r.method, method))
				continue;
			if (!field)
				return true;
			for (const blobmsg_policy &f : r.fields)
				if (!std::strcmp(f.name, field))
					return true;
		}
	return false;
}

TEST(Contract, ServesNothingTheLibraryDoesNotAskWithoutAReason)
{
	for (const char *object : contract_objects())
		for (const char *method : contract_methods(object)) {
			std::string subject = std::string(object) + " " + method;
			if (!asked(object, method)) {
				EXPECT_TRUE(served_unasked.count(subject)) << subject << " is asked by no request";
			}
			Args args = contract_args(object, method);
			for (int i = 0; i < args.count; i++) {
				std::string field = subject + " " + args.rows[i].name;
				if (!asked(object, method, args.rows[i].name)) {
					EXPECT_TRUE(served_unasked.count(field)) << field << " is sent by no request";
				}
			}
		}
}

} // namespace
