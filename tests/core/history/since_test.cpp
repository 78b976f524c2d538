// Which texts the history's filter takes as the moment to start at.
#include "core/history/since.h"

#include <gtest/gtest.h>

namespace ambrel::test {
namespace {

TEST(SinceBoundTest, TakesADateOrATimeOfADayThatExistsAndNothingElse) {
    struct Case {
        const char* text;
        bool taken;
    } const cases[] = {
        {"2026-12-01", true},           {"2026-12-01Z", true},
        {"2026-12-01T10:00", true},     {"2026-12-01 10:00", true},
        {"2026-12-01T10:00Z", true},    {"2026-12-01T23:59:59Z", true},
        {"2028-02-29", true},           {"", false},
        {"yesterday", false},           {"2026-12", false},
        {"2026-12-1", false},           {"2026/12/01", false},
        {"2026-13-01", false},          {"2026-02-29", false},
        {"2026-04-31", false},          {"2026-12-00", false},
        {"2026-12-01T24:00", false},    {"2026-12-01T10:60", false},
        {"2026-12-01T10:00:60", false}, {"2026-12-01X10:00", false},
        {"2026-12-01T10", false},       {"2026-12-01T10:00+02:00", false},
        {"+026-12-01", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(history::isSinceBound(c.text), c.taken) << '"' << c.text << '"';
    }
}

}  // namespace
}  // namespace ambrel::test
