// Surveys the driver is still running: these wait through the real 1 s polls.

#include "support/survey.h"

#include <gtest/gtest.h>

using survey::Bss;

namespace {

class SurveyWait : public testing::Test {
protected:
	void SetUp() override { wlan_fake::reset(); }
};

TEST_F(SurveyWait, AsksAgainUntilTheResultIsComplete)
{
	// Three requests find the scan running and the fourth gets the data, hence four scanResult
	// lines in the log.
	wlan_fake::write("wlan.scan", "running 3\n");
	wlan_fake::write("wlan.scan_result", survey::payload(std::vector<Bss>(5)));
	survey::Scan r;
	survey::scan("wlan0", r);
	EXPECT_EQ(r.rc, int(4 + 5 * survey::record_size));
	EXPECT_EQ(r.list.count, 5u);
	EXPECT_EQ(survey::count_of(wlan_fake::log(), "scanResult"), 4u);
	EXPECT_EQ(r.err, "");
}

TEST_F(SurveyWait, GivesUpAfter32Answers)
{
	// The limit counts result requests. Running out returns -1 without a message, unlike a request
	// that fails, and the list keeps its preset count.
	wlan_fake::write("wlan.scan", "running forever\n");
	survey::Scan r;
	survey::scan("wlan0", r);
	EXPECT_EQ(r.rc, -1);
	EXPECT_EQ(r.list.count, 0xDEADu) << "untouched";
	EXPECT_EQ(survey::count_of(wlan_fake::log(), "scanResult"), 32u);
	EXPECT_EQ(r.err, "");
	EXPECT_EQ(r.out, "");
}

} // namespace
