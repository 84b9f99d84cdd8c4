// The broker's state: connected clients, registered objects and object
// types, and the message handling between them.
//
// It answers like the router's broker, with these choices for a test bus:
// - every caller may do everything (no access lists); the forwarded INVOKE
//   names the caller's user and group, as numbers when they have no name;
// - descriptors passed along with a message are closed, not forwarded;
// - SUBSCRIBE, UNSUBSCRIBE and NOTIFY are answered NOT_SUPPORTED;
// - an INVOKE that would exceed the size limit once the caller's user and
//   group are added is answered INVALID_ARGUMENT instead of being passed on;
// - only the socket's own directory is created, and the socket is removed
//   on a clean exit (SIGTERM, SIGINT).
#pragma once

#include "../ubus_build.h"

// Headers before 2020 declare no C linkage themselves.
extern "C" {
#include <libubus.h>
}

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

struct Client;

// Leaves new elements uninitialised: a receive buffer is grown ahead of
// every read and must not be cleared each time.
template <class T>
struct UninitAllocator : std::allocator<T> {
	template <class U> struct rebind { using other = UninitAllocator<U>; };
	template <class U> void construct(U *p) noexcept { ::new (static_cast<void *>(p)) U; }
	template <class U, class... Args> void construct(U *p, Args &&...args)
	{
		::new (static_cast<void *>(p)) U(std::forward<Args>(args)...);
	}
};

// A received message; the payload is copied to aligned memory.
struct Frame {
	uint8_t type = 0;
	uint16_t seq = 0;
	uint32_t peer = 0;
	std::vector<uint32_t> words;
	blob_attr *attr[UBUS_ATTR_MAX] = {};

	blob_attr *head() { return reinterpret_cast<blob_attr *>(words.data()); }
};

struct ObjectType {
	uint32_t id = 0;
	std::vector<uint8_t> signature;		// SIGNATURE payload as registered
	int objects = 0;
};

struct Object {
	uint32_t id = 0;
	std::string path;			// empty for an anonymous object
	ObjectType *type = nullptr;
	Client *owner = nullptr;
};

class Broker;

// fd first, so the loop's uloop_fd pointer leads back to its owners.
struct ClientWatch {
	uloop_fd fd;
	Broker *broker;
	Client *client;			// null for the listening socket
};

struct Client {
	ClientWatch watch = {};
	uint32_t id = 0;
	std::string user, group;
	std::vector<uint8_t, UninitAllocator<uint8_t>> rx;
	size_t rx_off = 0;
	std::deque<std::vector<uint8_t>> tx;
	size_t tx_off = 0;			// bytes of tx.front() already written
	size_t tx_bytes = 0;
	bool want_write = false;
	bool closed = false;
};

struct BrokerTimer {
	uloop_timeout t;
	Broker *broker;
};

class Broker {
public:
	Broker();
	~Broker();
	Broker(const Broker &) = delete;
	Broker &operator=(const Broker &) = delete;

	// Binds and listens on path, creating its directory. Empty or an error.
	std::string listen_on(const std::string &path);
	int run();

private:
	static void on_listen(uloop_fd *u, unsigned int events);
	static void on_client(uloop_fd *u, unsigned int events);
	static void on_reap(uloop_timeout *t);

	// connection.cpp
	void accept_clients();
	void read_client(Client &c);
	void flush(Client &c);
	void close_client(Client &c);
	void reap();
	bool next_frame(Client &c, Frame &f);
	void send(Client &c, uint8_t type, uint16_t seq, uint32_t peer, const blob_attr *head);

	// handlers.cpp
	void handle(Client &c, Frame &f);
	void reply_status(Client &c, const Frame &f, int status);
	void handle_ping(Client &c, Frame &f);
	void handle_lookup(Client &c, Frame &f);
	void handle_invoke(Client &c, Frame &f);
	void handle_reply(Client &c, Frame &f);
	void handle_add_object(Client &c, Frame &f);
	void handle_remove_object(Client &c, Frame &f);
	void send_object(Client &c, const Frame &f, const Object &obj);

	// registry.cpp
	template <class Map> uint32_t fresh_id(const Map &used);
	Object *add_object(Client &owner, const std::string &path, ObjectType *type);
	// A new type for every signature, even one equal to a known type's.
	ObjectType *add_type(const blob_attr *signature);
	// Returns true when the object's type went away with it.
	bool remove_object(Object *obj);
	void remove_objects_of(Client &c);

	ClientWatch listener_ = {};
	std::string path_;
	BrokerTimer reaper_ = {};
	std::mt19937 rng_;
	blob_buf buf_ = {};
	std::map<uint32_t, std::unique_ptr<Client>> clients_;
	std::vector<std::unique_ptr<Client>> closed_;
	std::map<uint32_t, std::unique_ptr<Object>> objects_;
	std::map<std::string, Object *> paths_;	// byte-wise sorted
	std::map<uint32_t, std::unique_ptr<ObjectType>> types_;
};
