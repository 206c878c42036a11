#include "util/Time.h"

#include <chrono>
#include <ctime>
#include <iomanip>
#include <locale>
#include <sstream>

namespace tev {

std::string FormatDuration(std::int64_t milliseconds) {
    if (milliseconds < 0) return "infinite";
    struct Unit {
        std::int64_t length;
        const char* name;
    };
    static constexpr Unit kUnits[] = {{31536000000, "year"}, {2592000000, "month"}, {86400000, "day"},
                                      {3600000, "hour"},     {60000, "minute"},     {1000, "second"},
                                      {1, "millisecond"}};
    std::string text;
    int written = 0;
    std::int64_t rest = milliseconds;
    for (const Unit& unit : kUnits) {
        const std::int64_t count = rest / unit.length;
        rest %= unit.length;
        const bool lastUnit = unit.length == 1;
        if (count == 0 && !(lastUnit && written == 0)) continue;
        text += ' ' + std::to_string(count) + ' ' + unit.name;
        if (count > 1) text += 's';
        if (++written == 2) break;
    }
    return text;
}

// The fields are UTC by the stamp's own "Z", so they are converted as UTC: reading them as
// local time and adding one remembered offset would put stamps from the other side of a
// daylight-saving change an hour off.
std::int64_t ParseUtcTimestamp(const std::string& text) {
    std::istringstream input(text);
    input.imbue(std::locale::classic());
    std::tm fields{};
    // The closing Z is read by hand: the time-input facility stops quietly at the end of the
    // text even where its format asks for more.
    input >> std::get_time(&fields, "%Y-%m-%dT%H:%M:%S");
    if (input.fail() || input.get() != 'Z') return 0;
    using namespace std::chrono;
    // Out-of-range days carry into the next month, as mktime would normalise them.
    const sys_days date = sys_days(year(fields.tm_year + 1900) / month(static_cast<unsigned>(fields.tm_mon + 1)) / 1) +
                          days(fields.tm_mday - 1);
    const auto stamp = date + hours(fields.tm_hour) + minutes(fields.tm_min) + seconds(fields.tm_sec);
    return duration_cast<seconds>(stamp.time_since_epoch()).count();
}

}  // namespace tev
