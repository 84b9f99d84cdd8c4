// A "list" reply of the daemon as a range of entries, freed on every path.
// A failed request reads as an empty list.
#pragma once

#include "api/daemon_request.h"

template <typename R> class DaemonList {
	using Entry = typename R::Reply;
	using Table = ReplyTable<Entry>;

public:
	DaemonList()
	{
		pelorix_list_init(&head_);
		daemon_read<R>(Table::handler, &head_);
	}
	~DaemonList() { list_release<Entry>(&head_); }
	DaemonList(const DaemonList &) = delete;
	DaemonList &operator=(const DaemonList &) = delete;

	class iterator {
	public:
		explicit iterator(pelorix_list_head *at) : at_(at) {}
		Entry &operator*() const { return *pelorix_list_entry(at_, Entry); }
		iterator &operator++()
		{
			at_ = at_->next;
			return *this;
		}
		bool operator!=(const iterator &o) const { return at_ != o.at_; }

	private:
		pelorix_list_head *at_;
	};

	iterator begin() { return iterator(head_.next); }
	iterator end() { return iterator(&head_); }

	// The first entry whose MAC text names mac, or null.
	Entry *find(const uint8_t *mac);

private:
	pelorix_list_head head_;
};

using DeviceList = DaemonList<request::LanInfoList>;
using Blacklist = DaemonList<request::BlacklistList>;

// The daemon's MAC text as 6 bytes, zero where it does not convert.
void mac_from_text(const char *text, uint8_t mac[PELORIX_MAC_LEN]);

// True when the daemon's MAC text names mac. An empty text names nothing,
// so an entry without an address never stands for another device.
bool mac_text_is(const char *text, const uint8_t *mac);

template <typename R> typename R::Reply *DaemonList<R>::find(const uint8_t *mac)
{
	for (typename R::Reply &e : *this)
		if (mac_text_is(e.mac, mac))
			return &e;
	return nullptr;
}
