// The token element search over the worst layouts of markers a cache file can hold: the time
// per byte must stay flat as the text grows (Complexity reports O(N)).
#include <benchmark/benchmark.h>

#include <string>

#include "sso/LoginCache.h"

namespace tev {

namespace {

std::string Repeated(const std::string& piece, std::int64_t bytes) {
    std::string text;
    while (static_cast<std::int64_t>(text.size()) < bytes) text += piece;
    return text;
}

void Search(benchmark::State& state, const std::string& text) {
    for (auto _ : state) benchmark::DoNotOptimize(tev::FindUnexpiredTokenStart(text));
    state.SetComplexityN(static_cast<std::int64_t>(text.size()));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

// Start markers that never close.
void UnclosedElements(benchmark::State& state) { Search(state, Repeated("<OAuth2Token ", state.range(0))); }
BENCHMARK(UnclosedElements)->RangeMultiplier(4)->Range(1 << 12, 1 << 20)->Complexity(benchmark::oN);

// Start markers that all share the one '>' and expiry date at the end.
void ElementsSharingTheirEnd(benchmark::State& state) {
    Search(state, Repeated("<OAuth2Token ", state.range(0)) + "ExpiryDate=\"2001-01-01T00:00:00Z\">");
}
BENCHMARK(ElementsSharingTheirEnd)->RangeMultiplier(4)->Range(1 << 12, 1 << 20)->Complexity(benchmark::oN);

// Start markers that all share one long expiry date.
void ElementsSharingALongDate(benchmark::State& state) {
    const std::int64_t half = state.range(0) / 2;
    Search(state, Repeated("<OAuth2Token ", half) + "ExpiryDate=\"" + std::string(static_cast<std::size_t>(half), '1') +
                      "\">");
}
BENCHMARK(ElementsSharingALongDate)->RangeMultiplier(4)->Range(1 << 12, 1 << 20)->Complexity(benchmark::oN);

// Many elements, each with an expired date.
void ExpiredElements(benchmark::State& state) {
    Search(state, Repeated("<OAuth2Token ExpiryDate=\"2001-01-01T00:00:00Z\"><Token/></OAuth2Token>", state.range(0)));
}
BENCHMARK(ExpiredElements)->RangeMultiplier(4)->Range(1 << 12, 1 << 20)->Complexity(benchmark::oN);

}  // namespace

}  // namespace tev
