// Masking runs over every JSON text of a DEV line, whatever its size; its cost must grow
// linearly with the text (the complexity fit should report O(N)).
#include <benchmark/benchmark.h>

#include <string>

#include "json/AccessTokenMask.h"

namespace tev {

namespace {

std::string Repeated(const std::string& piece, std::size_t size) {
    std::string text;
    text.reserve(size + piece.size());
    while (text.size() < size) text += piece;
    return text;
}

// Many short strings and one backslash at the very end.
std::string ShortStringsThenABackslash(std::size_t size) { return "[" + Repeated(R"("name", )", size) + R"("\n"])"; }

// An answer-like object full of token members, escapes and stray quotes.
std::string ManyTokenMembers(std::size_t size) {
    return "{" + Repeated(R"("access_token": "t\"o\\ken", "O"Brien": 1, "\u0061ccess_token\u0000x": "t", )", size) +
           R"("end": 0})";
}

// Every quote opens a possible name.
std::string EveryQuoteANameCandidate(std::size_t size) { return Repeated(R"("access_token":)", size); }

template <std::string (*Make)(std::size_t)>
void Mask(benchmark::State& state) {
    const std::string text = Make(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(MaskAccessTokens(text));
    state.SetComplexityN(static_cast<std::int64_t>(text.size()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// 2.5 MB is the message size that took seconds when masking was quadratic.
constexpr std::int64_t kSmallest = 5 << 17;
constexpr std::int64_t kLargest = 5 << 21;

BENCHMARK_TEMPLATE(Mask, ShortStringsThenABackslash)
    ->RangeMultiplier(4)
    ->Range(kSmallest, kLargest)
    ->Complexity(benchmark::oN);
BENCHMARK_TEMPLATE(Mask, ManyTokenMembers)->RangeMultiplier(4)->Range(kSmallest, kLargest)->Complexity(benchmark::oN);
BENCHMARK_TEMPLATE(Mask, EveryQuoteANameCandidate)
    ->RangeMultiplier(4)
    ->Range(kSmallest, kLargest)
    ->Complexity(benchmark::oN);

}  // namespace

}  // namespace tev
