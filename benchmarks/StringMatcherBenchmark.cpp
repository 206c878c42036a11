// Name matching in a folder walk runs over names from disk; its cost must grow linearly with
// the name, whatever the list (the complexity fit should report O(N)).
#include <benchmark/benchmark.h>

#include <string>

#include "util/StringMatcher.h"

namespace tev {

namespace {

// The list that backtracked for 51 s against 60 "a"s.
void ManyStarsAgainstAnUnmatchedName(benchmark::State& state) {
    const StdStringMatcherWildCard matcher(u"*a*a*a*a*a*a*b");
    const std::u16string name(static_cast<std::size_t>(state.range(0)), u'a');
    for (auto _ : state) benchmark::DoNotOptimize(matcher.Compare(name));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(ManyStarsAgainstAnUnmatchedName)->RangeMultiplier(8)->Range(64, 1 << 18)->Complexity(benchmark::oN);

// The login cache's list against a name of its length and a long one.
void PlainNameList(benchmark::State& state) {
    const StdStringMatcherWildCard matcher(u"WebServicesCache.xml;*.txt");
    const std::u16string name = std::u16string(static_cast<std::size_t>(state.range(0)), u'w') + u".xml";
    for (auto _ : state) benchmark::DoNotOptimize(matcher.Compare(name));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(PlainNameList)->RangeMultiplier(8)->Range(16, 1 << 18)->Complexity(benchmark::oN);

}  // namespace

}  // namespace tev
