#include "core/history/since.h"

#include <chrono>

namespace ambrel::history {

namespace {

// The digits at text[at, at + count) as a number; -1 when one of them is not a digit.
int digits(std::string_view text, std::size_t at, std::size_t count) {
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (i >= text.size() || text[i] < '0' || text[i] > '9') {
            return -1;
        }
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

}  // namespace

bool isSinceBound(std::string_view text) {
    if (text.ends_with('Z') || text.ends_with('z')) {
        text.remove_suffix(1);
    }
    if (text.size() != 10 && text.size() != 16 && text.size() != 19) {
        return false;
    }
    const int year = digits(text, 0, 4);
    const int month = digits(text, 5, 2);
    const int day = digits(text, 8, 2);
    if (year < 0 || month < 0 || day < 0 || text[4] != '-' || text[7] != '-') {
        return false;
    }
    const std::chrono::year_month_day date{std::chrono::year(year),
                                           std::chrono::month(static_cast<unsigned>(month)),
                                           std::chrono::day(static_cast<unsigned>(day))};
    if (!date.ok()) {
        return false;
    }
    if (text.size() == 10) {
        return true;
    }
    const int hour = digits(text, 11, 2);
    const int minute = digits(text, 14, 2);
    if ((text[10] != 'T' && text[10] != ' ') || text[13] != ':' || hour < 0 || hour > 23 ||
        minute < 0 || minute > 59) {
        return false;
    }
    if (text.size() == 16) {
        return true;
    }
    const int second = digits(text, 17, 2);
    return text[16] == ':' && second >= 0 && second <= 59;
}

}  // namespace ambrel::history
