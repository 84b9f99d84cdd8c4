// Builds daemon replies with the real blobmsg builders and hands them to a
// reply handler the way libubus does, with a ReplyContext as priv.
#pragma once

#include "pelorix.h"
#include "support/capture.h"

extern "C" {
#include <libubox/blobmsg.h>
#include <libubus.h>
}

#include <cstdint>
#include <functional>
#include <string>
#include <variant>
#include <vector>

namespace bridge_test {

// One reply field: a text (STRING) or a number (INT32).
struct Field {
	std::string name;
	std::variant<std::string, int32_t> value;
};
using Fields = std::vector<Field>;

class Reply {
public:
	Reply() { blob_buf_init(&buf_, 0); }
	~Reply() { blob_buf_free(&buf_); }
	Reply(const Reply &) = delete;
	Reply &operator=(const Reply &) = delete;

	Reply &fields(const Fields &fields)
	{
		for (const Field &f : fields) {
			if (auto *s = std::get_if<std::string>(&f.value))
				blobmsg_add_string(&buf_, f.name.c_str(), s->c_str());
			else
				blobmsg_add_u32(&buf_, f.name.c_str(),
						static_cast<uint32_t>(std::get<int32_t>(f.value)));
		}
		return *this;
	}
	Reply &table(const std::string &name, const Fields &members)
	{
		void *c = blobmsg_open_table(&buf_, name.c_str());
		fields(members);
		blobmsg_close_table(&buf_, c);
		return *this;
	}
	// An array of tables, with an optional STRING element at position text_at.
	Reply &array(const std::string &name, const std::vector<Fields> &tables, int text_at = -1)
	{
		void *c = blobmsg_open_array(&buf_, name.c_str());
		for (size_t i = 0; i <= tables.size(); i++) {
			if (static_cast<int>(i) == text_at)
				blobmsg_add_string(&buf_, nullptr, "stray");
			if (i == tables.size())
				break;
			void *t = blobmsg_open_table(&buf_, nullptr);
			fields(tables[i]);
			blobmsg_close_table(&buf_, t);
		}
		blobmsg_close_array(&buf_, c);
		return *this;
	}
	blob_attr *msg() { return buf_.head; }
	blob_buf *buf() { return &buf_; }

private:
	blob_buf buf_ = {};
};

// Calls handler as libubus would for a request on object with destination dest.
inline void deliver(pelorix_data_handler handler, const char *object, blob_attr *msg, void *dest)
{
	UbusRequest request = {};
	request.obj_name = object;
	request.method = "get";
	request.handler = handler;
	ReplyContext reply = {&request, dest};
	ubus_request req = {};
	req.priv = &reply;
	handler(&req, 2, msg);
}

using sim::capture;
using sim::Output;

} // namespace bridge_test
