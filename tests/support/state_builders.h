// Builders for the simulated daemon's state and for the requests a test
// expects it to receive: fields, devices, the blacklist, device types.
#pragma once

#include "support/daemon_state.h"

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>

namespace api_test {

// Replaces the member name of obj (created when missing).
inline void put(cJSON *obj, const char *name, cJSON *value)
{
	if (cJSON_GetObjectItemCaseSensitive(obj, name))
		cJSON_ReplaceItemInObjectCaseSensitive(obj, name, value);
	else
		cJSON_AddItemToObject(obj, name, value);
}

inline void put(cJSON *obj, const char *name, const std::string &text)
{
	put(obj, name, cJSON_CreateString(text.c_str()));
}

inline void put(cJSON *obj, const char *name, const char *text)
{
	put(obj, name, cJSON_CreateString(text));
}

inline void put(cJSON *obj, const char *name, long long number)
{
	put(obj, name, cJSON_CreateNumber(double(number)));
}

inline cJSON *member(cJSON *obj, const char *name)
{
	cJSON *m = cJSON_GetObjectItemCaseSensitive(obj, name);
	if (!m)
		throw std::runtime_error(std::string("no member ") + name);
	return m;
}

// One field of one object: edit_field("dralod.wifi.1", "txpower", "7").
template <typename Value>
void edit_field(const char *object, const char *field, Value value)
{
	edit_state([&](cJSON *root) { put(member(root, object), field, value); });
}

inline sim::Field str(const std::string &name, const std::string &value)
{
	return {name, "STRING", value};
}

inline sim::Field i32(const std::string &name, long long value)
{
	return {name, "INT32", std::to_string(value)};
}

// One attached device as the daemon lists it.
struct Device {
	int idx;
	std::string mac;
	std::string hostname;
	int active = 1;
	int internetaccess = 2;
	int storageaccess = 0;
	std::string ipaddr = "192.168.10.100";
	int usbandwidth = 0;
	int dsbandwidth = 0;
};

inline cJSON *device_json(const Device &d)
{
	cJSON *o = cJSON_CreateObject();
	put(o, "idx", (long long)d.idx);
	put(o, "mac", d.mac);
	put(o, "connecttype", 1LL);
	put(o, "usbandwidth", (long long)d.usbandwidth);
	put(o, "dsbandwidth", (long long)d.dsbandwidth);
	put(o, "hostname", d.hostname);
	put(o, "internetaccess", (long long)d.internetaccess);
	put(o, "storageaccess", (long long)d.storageaccess);
	put(o, "ipaddr", d.ipaddr);
	put(o, "model", "");
	put(o, "band", "2.4G");
	put(o, "active", (long long)d.active);
	put(o, "port", 0LL);
	put(o, "uploadspeed", "0");
	put(o, "downloadspeed", "0");
	put(o, "packetssent", "0");
	put(o, "packetsreceived", "0");
	put(o, "crcerror", 0LL);
	put(o, "negorate", 0LL);
	put(o, "bytessent", "0");
	put(o, "bytesreceived", "0");
	return o;
}

// Replaces the attached-device list.
template <typename Devices> void set_devices(const Devices &devices)
{
	edit_state([&](cJSON *root) {
		cJSON *list = cJSON_CreateArray();
		for (const Device &d : devices)
			cJSON_AddItemToArray(list, device_json(d));
		put(root, "dralod.laninfo", list);
	});
}

inline void set_devices(std::initializer_list<Device> devices)
{
	set_devices<std::initializer_list<Device>>(devices);
}

// Replaces the Wi-Fi blacklist: {idx, mac text, name}.
struct Blocked {
	int idx;
	std::string mac;
	std::string name;
};

template <typename List> void set_blacklist(const List &entries)
{
	edit_state([&](cJSON *root) {
		cJSON *list = cJSON_CreateArray();
		for (const Blocked &b : entries) {
			cJSON *o = cJSON_CreateObject();
			put(o, "idx", (long long)b.idx);
			put(o, "mac", b.mac);
			put(o, "name", b.name);
			cJSON_AddItemToArray(list, o);
		}
		put(root, "dralod.wifi.blacklist", list);
	});
}

inline void set_blacklist(std::initializer_list<Blocked> entries)
{
	set_blacklist<std::initializer_list<Blocked>>(entries);
}

// Replaces the daemon's "devcfg" answers: {mac text, os_type, devtype}.
struct DevType {
	std::string mac;
	int os_type;
	int devtype;
};

inline void set_devcfg(std::initializer_list<DevType> types)
{
	edit_state([&](cJSON *root) {
		cJSON *list = cJSON_CreateArray();
		for (const DevType &t : types) {
			cJSON *o = cJSON_CreateObject();
			put(o, "mac", t.mac);
			put(o, "protocol", 1LL);
			put(o, "os_type", (long long)t.os_type);
			put(o, "devtype", (long long)t.devtype);
			cJSON_AddItemToArray(list, o);
		}
		put(member(root, "dralod.vorna.mf"), "devcfg", list);
	});
}

// "02:D0:<group>:00:00:<n>" and its bytes: every test its own addresses,
// since the saved device table outlives a test.
inline std::string mac_text(int group, int n)
{
	char text[18];
	snprintf(text, sizeof text, "02:D0:%02X:00:00:%02X", group & 0xff, n & 0xff);
	return text;
}

struct Mac {
	uint8_t b[6];
	bool operator==(const Mac &) const = default;
};

inline Mac mac_bytes(int group, int n)
{
	return Mac{{0x02, 0xD0, uint8_t(group), 0, 0, uint8_t(n)}};
}

} // namespace api_test
