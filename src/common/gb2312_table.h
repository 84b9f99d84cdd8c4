// The generated GB2312 tables (gb2312_table.cpp, from tools/gen/gb2312_table.py).
#pragma once

#include "pelorix.h"

struct Gb2UnicodePair {
	uint16_t gb2312;
	uint16_t unicode;
};

// The pairs of unicode_gb2_tbl with the halves swapped, by GB2312 code.
extern const Gb2UnicodePair gb2_unicode_tbl[GB2312_TABLE_ROWS];
