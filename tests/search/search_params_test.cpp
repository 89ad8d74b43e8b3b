#include "search/search_params.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

namespace {

// Every parameter once, its value in its range and a step a tuner can take.
TEST(SearchParams, TableIsConsistent) {
    std::set<std::string> names;
    for (const ChessSearchParameter& p : searchParameters()) {
        EXPECT_TRUE(names.insert(p.name).second) << p.name << " twice";
        EXPECT_LE(p.min, p.defaultValue) << p.name;
        EXPECT_LE(p.defaultValue, p.max) << p.name;
        EXPECT_GT(p.step, 0) << p.name;
        EXPECT_EQ(*p.value, p.defaultValue) << p.name;
    }
    EXPECT_GT(names.size(), 30u);
    EXPECT_EQ(names.count("FutilityMarginPerPly"), 1u);
}

// OpenBench's SPSA input: "Name, int, value, min, max, c_end, r_end", a line
// each, in the table's order.
TEST(SearchParams, SpsaInputFormat) {
    std::istringstream lines(searchParametersForSpsa());
    size_t count = 0;
    for (std::string line; std::getline(lines, line); count++) {
        const ChessSearchParameter& p = searchParameters()[count];
        EXPECT_EQ(line, std::string(p.name) + ", int, " + std::to_string(p.defaultValue) + ", " +
                            std::to_string(p.min) + ", " + std::to_string(p.max) + ", " + std::to_string(p.step) +
                            ", 0.002");
    }
    EXPECT_EQ(count, searchParameters().size());
}

// Only a tuning build changes a parameter, and only within its range.
TEST(SearchParams, SettingNeedsATuningBuild) {
    const ChessSearchParameter& p = searchParameters()[0];
#ifdef VELMOR_TUNE
    EXPECT_TRUE(setSearchParameter(p.name, p.min));
    EXPECT_EQ(*p.value, p.min);
    EXPECT_FALSE(setSearchParameter(p.name, p.max + 1));
    EXPECT_TRUE(setSearchParameter(p.name, p.defaultValue));
#else
    EXPECT_FALSE(setSearchParameter(p.name, p.min));
    EXPECT_EQ(*p.value, p.defaultValue);
#endif
    EXPECT_FALSE(setSearchParameter("NoSuchParameter", 1));
}

}  // namespace
