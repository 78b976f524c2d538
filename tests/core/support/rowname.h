#pragma once

#include <gtest/gtest.h>

#include <string>

namespace ambrel::test {

// Names each row of a parameterised suite by the row's own `name`, so the test list, a
// failure and ctest say which row it is instead of a dump of the row's bytes.
struct RowName {
    template <typename Row>
    std::string operator()(const ::testing::TestParamInfo<Row>& row) const {
        return row.param.name;
    }
};

}  // namespace ambrel::test
