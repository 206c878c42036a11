/*
 * Turns the text of a JSON number into a double. std::from_chars does the conversion, and only its
 * out-of-range result goes on to a scan of the text, which picks a signed infinity or a signed
 * zero.
 */
#include "json/JsonNumberText.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <system_error>

namespace tev {

namespace {

// from_chars gives no value out of range; the decimal exponent of the first non-zero digit
// tells too large from too small.
double BeyondDoubleRange(std::string_view number) {
    const bool negative = !number.empty() && number.front() == '-';
    if (negative) number.remove_prefix(1);
    const std::size_t exponentAt = number.find_first_of("eE");
    const std::string_view digits = number.substr(0, exponentAt);
    long long exponent = 0;
    if (exponentAt != std::string_view::npos) {
        std::string_view text = number.substr(exponentAt + 1);
        const bool exponentNegative = !text.empty() && text.front() == '-';
        if (!text.empty() && (text.front() == '-' || text.front() == '+')) text.remove_prefix(1);
        // The cap at 2^40 keeps an exponent of any length from overflowing.
        for (char c : text) exponent = std::min(exponent * 10 + (c - '0'), 1LL << 40);
        if (exponentNegative) exponent = -exponent;
    }
    // Without a point, npos clamps to the size, as if the point followed the last digit.
    const std::size_t point = std::min(digits.find('.'), digits.size());
    const std::size_t first = digits.find_first_of("123456789");
    long long magnitude = exponent;
    // For 123.4e400 the point is at 3 and the first digit at 0, giving 400 + 2; for 0.001e-400
    // they are at 1 and 4, giving -400 - 3.
    if (first != std::string_view::npos)
        magnitude += first < point ? static_cast<long long>(point - first) - 1
                                   : static_cast<long long>(point) - static_cast<long long>(first);
    const double value = magnitude >= 0 ? std::numeric_limits<double>::infinity() : 0.0;
    return negative ? -value : value;
}

}  // namespace

double JsonNumberToDouble(std::string_view number) {
    double value = 0;
    if (std::from_chars(number.data(), number.data() + number.size(), value).ec == std::errc::result_out_of_range)
        value = BeyondDoubleRange(number);
    return value;
}

}  // namespace tev
