// The daemon object table: every object name the library asks for by row.
// Its order is the public row numbering (enum pelorix_object), so each row
// carries its own index and the compiler holds the two together.
#pragma once

#include "pelorix.h"

#include <cstddef>
#include <cstdint>
#include <iterator>

struct ObjectRow {
	const char *name;
	int32_t index;
};

// Row 0, the empty text, doubles as the default of missing reply texts.
inline constexpr ObjectRow object_table[] = {
	{"", PELORIX_OBJ_NONE},
	{"dralod", PELORIX_OBJ_DRALOD},
	{"dralod.devinfo", PELORIX_OBJ_DEVINFO},
	{"dralod.laninfo", PELORIX_OBJ_LANINFO},
	{"dralod.laninfo.%d", PELORIX_OBJ_LANINFO_IDX},
	{"dralod.waninfo", PELORIX_OBJ_WANINFO},
	{"dralod.wifi.1.ap", PELORIX_OBJ_WIFI1_AP},
	{"dralod.wifi.2.ap", PELORIX_OBJ_WIFI2_AP},
	{"dralod.ledswitch", PELORIX_OBJ_LEDSWITCH},
	{"dralod.usb.samba", PELORIX_OBJ_SAMBA},
	{"dralod.wifi", PELORIX_OBJ_WIFI},
	{"dralod.wifi.1.ap.1", PELORIX_OBJ_WIFI1_AP1},
	{"dralod.wifi.2.ap.1", PELORIX_OBJ_WIFI2_AP1},
	{"dralod.wifi.1.ap.4", PELORIX_OBJ_WIFI1_AP4},
	{"dralod.wifi.2.ap.4", PELORIX_OBJ_WIFI2_AP4},
	{"dralod.wifi.1", PELORIX_OBJ_WIFI1},
	{"dralod.wifi.2", PELORIX_OBJ_WIFI2},
	{"dralod.wifi.blacklist", PELORIX_OBJ_BLACKLIST},
	{"dralod.neighbourinfo", PELORIX_OBJ_NEIGHBOURINFO},
	{"dralod.vorna.mf", PELORIX_OBJ_VORNA_MF},
};

consteval bool rows_in_index_order()
{
	for (size_t i = 0; i < std::size(object_table); i++)
		if (object_table[i].index != static_cast<int32_t>(i))
			return false;
	return true;
}

static_assert(std::size(object_table) == PELORIX_OBJ_COUNT, "one row per object index");
static_assert(rows_in_index_order(), "each row sits at its own index");

// The name of row index; index must be a row.
constexpr const char *object_name(uint32_t index)
{
	return object_table[index].name;
}
