// The parser case table captured from the real parsers.
#include "support.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

namespace {

// Empty parts in the middle are kept, but a separator at the end adds none, and empty text gives
// no parts. A row whose last column is empty would therefore come out one cell short.
std::vector<std::string> split(const std::string &text, char sep)
{
	std::vector<std::string> parts;
	std::string part;
	std::istringstream in(text);
	while (std::getline(in, part, sep))
		parts.push_back(part);
	return parts;
}

// An unknown name makes at() throw, so a typo in the table fails the test instead of passing as
// some other type.
int type_number(const std::string &name)
{
	static const std::map<std::string, int> types = {
		{"UNSPEC", BLOBMSG_TYPE_UNSPEC}, {"ARRAY", BLOBMSG_TYPE_ARRAY},
		{"TABLE", BLOBMSG_TYPE_TABLE}, {"STRING", BLOBMSG_TYPE_STRING},
		{"INT64", BLOBMSG_TYPE_INT64}, {"INT32", BLOBMSG_TYPE_INT32},
		{"INT16", BLOBMSG_TYPE_INT16}, {"INT8", BLOBMSG_TYPE_INT8},
		{"DOUBLE", BLOBMSG_TYPE_DOUBLE}, {"CAST_INT64", BLOBMSG_CAST_INT64},
	};
	return types.at(name);
}

// "name:TYPE" rows; "(null)" is a NULL name, "\"\"" an empty one.
struct Policy {
	// Owns the text that the name pointers in rows refer to, so both have to live together. Moving
	// a Policy keeps them valid because the vector's storage moves as a whole.
	std::vector<std::string> names;
	std::vector<blobmsg_policy> rows;
};

Policy parse_policy(const std::string &text)
{
	Policy p;
	std::vector<std::string> cells = split(text, ' ');
	// Required, not an optimisation: if names reallocated, short strings would move and the
	// c_str() pointers already stored in rows would dangle.
	p.names.reserve(cells.size());
	for (const std::string &cell : cells) {
		// Searches from the end, so a name may itself contain a colon.
		size_t colon = cell.rfind(':');
		std::string name = cell.substr(0, colon);
		p.names.push_back(name == "\"\"" ? "" : name);
		auto type = static_cast<enum blobmsg_type>(type_number(cell.substr(colon + 1)));
		p.rows.push_back({name == "(null)" ? nullptr : p.names.back().c_str(), type});
	}
	return p;
}

// One line of the table. By index the cells are the id, the function, the policy or type, the
// input in hex, the expected return value, the expected slots and a description.
struct Row {
	std::vector<std::string> cells;
	const std::string &id() const { return cells[0]; }
};

// Rows of the table whose ids start with one of the prefixes.
std::vector<Row> load_rows(const std::string &prefixes)
{
	std::vector<Row> rows;
	for (const std::string &line : split(read_vector("blobmsg_parse_cases.tsv"), '\n')) {
		if (line.empty() || line[0] == '#')
			continue;
		Row row{split(line, '\t')};
		// Only the first character of the id is looked up, so "pa" selects the ids that start with
		// p and those that start with a.
		if (prefixes.find(row.id()[0]) != std::string::npos)
			rows.push_back(row);
	}
	return rows;
}

TEST(BlobmsgParseCases, PolicyParsers)
{
	std::vector<Row> rows = load_rows("pa");
	// Without this, a missing or badly read table would let the loop run zero times and the test
	// pass.
	ASSERT_FALSE(rows.empty());
	for (const Row &row : rows) {
		SCOPED_TRACE(row.id() + ": " + row.cells[6]);
		Policy policy = parse_policy(row.cells[2]);
		int n = int(policy.rows.size());

		// Exact-size copy, so a read past the end is a read past the
		// allocation. The table's "(empty)" is length 0, except p09 which
		// passes NULL with length 8.
		Bytes input = row.cells[3] == "(empty)" ? Bytes{} : from_hex(row.cells[3]);
		std::vector<uint8_t> storage(input.begin(), input.end());
		// An empty vector may return a null data(). Any non-null address will do here, since the
		// length is 0 and null input has its own row.
		void *data = storage.empty() ? static_cast<void *>(&storage) : storage.data();
		unsigned int len = unsigned(storage.size());
		if (row.id() == "p09") {
			data = nullptr;
			len = 8;
		}

		// The slots start out non-null, so a parser that leaves one untouched is caught where the
		// table expects "-".
		std::vector<blob_attr *> tb(size_t(n), reinterpret_cast<blob_attr *>(&storage));
		int ret = row.cells[1] == "blobmsg_parse"
			? blobmsg_parse(policy.rows.data(), n, tb.data(), data, len)
			: blobmsg_parse_array(policy.rows.data(), n, tb.data(), data, len);
		EXPECT_EQ(ret, std::stoi(row.cells[4]));

		std::vector<std::string> slots = split(row.cells[5], ' ');
		ASSERT_EQ(slots.size(), size_t(n));
		for (int i = 0; i < n; i++) {
			SCOPED_TRACE("slot " + std::to_string(i));
			if (slots[size_t(i)] == "-")
				EXPECT_EQ(tb[size_t(i)], nullptr);
			else
				EXPECT_EQ(reinterpret_cast<uint8_t *>(tb[size_t(i)]),
					  storage.data() + std::stoul(slots[size_t(i)]));
		}
	}
}

TEST(BlobmsgParseCases, ArrayChecks)
{
	std::vector<Row> rows = load_rows("c");
	ASSERT_FALSE(rows.empty());
	for (const Row &row : rows) {
		SCOPED_TRACE(row.id() + ": " + row.cells[6]);
		Bytes attr = from_hex(row.cells[3]);
		auto *a = reinterpret_cast<blob_attr *>(attr.data());
		int type = type_number(row.cells[2]);
		if (row.cells[1] == "blobmsg_check_array") {
			int ret = blobmsg_check_array(a, type);
			EXPECT_EQ(ret, std::stoi(row.cells[4]));
			// The list check gives only yes or no and has to agree with the count. Zero elements
			// is a valid array, hence >= 0.
			EXPECT_EQ(blobmsg_check_attr_list(a, type), ret >= 0);
		} else {
			ASSERT_EQ(row.cells[5], "given");
			// The length passed is the payload the attribute itself declares, its raw length
			// without the 4-byte header: 20 gives 16.
			EXPECT_EQ(blobmsg_check_array_len(a, type, blob_raw_len(a) - 4), std::stoi(row.cells[4]));
		}
	}
}

} // namespace
