// Any bytes as the content of one of the text files the library reads: the
// kernel's /proc files and the firmware's configuration files. The first
// byte picks the file; the rest is written there under a private
// PELORIX_ROOT and read back by every operation that reads it.
#include "pelorix.h"

#include "api/identity.h"
#include "api/proc_net.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string root;

void must(bool ok)
{
	if (!ok)
		std::abort();
}

void read_dev()
{
	DevBytes bytes;
	read_dev_bytes("eth0.1", bytes);
	get_wan_receive_bytes(1);
	get_flows_up_rate();
	for (int port = 0; port <= 4; port++)
		get_lan_port_flow(port, port & 1);
}

void read_conntrack()
{
	get_wan_tcp_con_num(1);
	get_wan_udp_con_num(1);
	get_conntrack_num(nullptr);
}

void read_stat()
{
	CpuTimes t;
	get_total_cpu_time(t);
}

void read_stations()
{
	for (int i = 1; i <= 4; i++)
		get_wifi_clients_num(i);
}

void read_plugin_conf()
{
	for (uint32_t max : {0u, 1u, 12u, 255u}) {
		char value[256];
		std::memset(value, 0x5A, sizeof value);
		get_plugin_conf("Dev", "PIN", value, max);
		// At most max characters and a NUL, or untouched.
		must(value[0] == 0x5A || std::memchr(value, '\0', max + 1));
		must(max + 1 >= sizeof value || value[max + 1] == 0x5A);
	}
	char pin[13];
	std::memset(pin, 0, sizeof pin);
	get_router_pin(pin);
}

void read_version()
{
	RouterVersion v;
	std::memset(&v, 0, sizeof v);
	get_router_version(&v);
	must(std::memchr(v.version, '\0', sizeof v.version) != nullptr);
}

struct File {
	const char *path;
	void (*read)();
};

const File files[] = {
	{"/proc/net/dev", read_dev},
	{"/proc/net/ip_conntrack", read_conntrack},
	{"/proc/stat", read_stat},
	{"/proc/wlan0/sta_info", read_stations},
	{"/dralo/pelorix/plug.conf", read_plugin_conf},
	{"/etc/zk_version.conf", read_version},
};
constexpr size_t n_files = sizeof files / sizeof files[0];

void remove_root()
{
	fs::remove_all(root);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
	// Rewriting a file for every input is cheap only in memory.
	std::string base = fs::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
	std::string tmpl = base + "/pelorix-fuzz-files-XXXXXX";
	if (!mkdtemp(tmpl.data()))
		std::abort();
	root = tmpl;
	for (const File &f : files)
		fs::create_directories(fs::path(root + f.path).parent_path());
	setenv("PELORIX_ROOT", root.c_str(), 1);
	std::atexit(remove_root);
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size == 0)
		return 0;
	const File &f = files[data[0] % n_files];
	{
		std::ofstream out(root + f.path, std::ios::binary | std::ios::trunc);
		out.write(reinterpret_cast<const char *>(data + 1), std::streamsize(size - 1));
	}
	f.read();
	return 0;
}
