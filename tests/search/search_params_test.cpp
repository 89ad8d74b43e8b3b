#include "search/search_params.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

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

// OpenBench's SPSA input, read the way its server reads it: a line a
// parameter, seven comma-separated fields "Name, int, value, min, max,
// c_end, r_end"; the value inside the range, a step a tuner can take within
// it, a learning rate that is a positive number, every parameter once.
TEST(SearchParams, SpsaInputReadsAsOpenBenchReadsIt) {
    std::istringstream lines(searchParametersForSpsa());
    std::set<std::string> seen;
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> fields;
        std::istringstream parts(line);
        for (std::string field; std::getline(parts, field, ',');) {
            const size_t first = field.find_first_not_of(' ');
            fields.push_back(first == std::string::npos ? "" : field.substr(first));
        }
        ASSERT_EQ(fields.size(), 7u) << line;
        EXPECT_TRUE(seen.insert(fields[0]).second) << fields[0] << " twice";
        EXPECT_EQ(fields[1], "int") << line;
        const int value = std::stoi(fields[2]), min = std::stoi(fields[3]), max = std::stoi(fields[4]);
        const double step = std::stod(fields[5]), rate = std::stod(fields[6]);
        EXPECT_LT(min, max) << line;
        EXPECT_GE(value, min) << line;
        EXPECT_LE(value, max) << line;
        EXPECT_GT(step, 0) << line;
        EXPECT_LE(step, max - min) << line;
        EXPECT_GT(rate, 0) << line;
    }
    EXPECT_EQ(seen.size(), searchParameters().size());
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
