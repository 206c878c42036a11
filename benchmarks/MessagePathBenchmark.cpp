// What a host pays per message: a round trip through the exports against rapidjson parsing the
// same text and pretty-writing it, quiet and with DEV logging to a host callback, on one and on
// eight threads; and the peak heap of a large message.
#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include <cmath>
#include <cstring>
#include <string>

#include "CountingAllocator.h"
#include "LibraryState.h"
#include "MessageTexts.h"
#include "RatioTable.h"
#include "TevSDKIdentityWrapper.h"
#include "core/Logger.h"
#include "core/SingletonManager.h"

namespace tev {

namespace {

using bench::DevLogLibrary;
using bench::kEchoMessage;
using bench::QuietLibrary;

void RoundTrip(const std::string& text) {
    FreeMessage_TevSDKIdentityWrapper(ProcessMessage_TevSDKIdentityWrapper(kEchoMessage, text.c_str()));
}

// The least work that gives the answer's text: rapidjson's DOM of the request, pretty-written
// the way answers are.
void ParseAndWrite(const std::string& text) {
    rapidjson::Document document;
    document.Parse(text.c_str(), text.size());
    rapidjson::StringBuffer buffer;
    rapidjson::PrettyWriter<rapidjson::StringBuffer, rapidjson::UTF8<>, rapidjson::ASCII<>> writer(buffer);
    writer.SetIndent(' ', 4);
    document.Accept(writer);
    benchmark::DoNotOptimize(buffer.GetString());
}

// Guards against timing a path that fails early: the answer must be the echo with code 0.
bool EchoAnswers(const std::string& text) {
    char* answer = ProcessMessage_TevSDKIdentityWrapper(kEchoMessage, text.c_str());
    const bool echoed = answer && std::strstr(answer, "\"_returnCode\": 0") && std::strstr(answer, "\"idsdk\": true");
    FreeMessage_TevSDKIdentityWrapper(answer);
    return echoed;
}

void Measure(benchmark::State& state, const std::string& text, void (*work)(const std::string&)) {
    if (work == RoundTrip && !EchoAnswers(text)) state.SkipWithError("the library did not echo the request");
    for (auto _ : state) work(text);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

void PeakHeap(benchmark::State& state, const std::string& text, void (*work)(const std::string&)) {
    std::int64_t peak = 0;
    for (auto _ : state) {
        bench::StartHeapCount();
        work(text);
        peak = std::max(peak, bench::StopHeapCount());
    }
    state.counters[bench::kHeapCounter] = static_cast<double>(peak) / static_cast<double>(text.size());
}

struct Goals {
    double quiet;
    double devLog;
};

// Threads: the sizes whose scaling is measured.
const bool kThreaded[] = {true, true, false, false};
const Goals kGoals[] = {{1.6, 3}, {1.3, 3}, {1.3, 3}, {NAN, 3}};

const int kRegistered = [] {
    for (std::size_t i = 0; i < bench::MessageTexts().size(); ++i) {
        const bench::MessageText& message = bench::MessageTexts()[i];
        const std::string& text = message.text;
        const std::string path = "message " + message.label;
        const std::string floor = path + " | floor";
        const std::string devLog = path + ", DEV log to a callback";
        auto* pathBenchmark = bench::Register(path, [&text](benchmark::State& s) { Measure(s, text, RoundTrip); });
        auto* floorBenchmark =
            bench::Register(floor, [&text](benchmark::State& s) { Measure(s, text, ParseAndWrite); });
        pathBenchmark->Setup(QuietLibrary);
        bench::Register(devLog, [&text](benchmark::State& s) { Measure(s, text, RoundTrip); })->Setup(DevLogLibrary);
        bench::AddRow({bench::Section::Message, bench::RowKind::TimeRatio, "message round trip, " + message.label, path,
                       floor, kGoals[i].quiet});
        bench::AddRow({bench::Section::MessageDevLog, bench::RowKind::TimeRatio,
                       "message round trip, " + message.label + ", DEV log to a callback", devLog, floor,
                       kGoals[i].devLog});
        if (kThreaded[i]) {
            for (auto* b : {pathBenchmark, floorBenchmark}) b->Threads(1)->Threads(8)->UseRealTime();
            bench::AddRow({bench::Section::Threads, bench::RowKind::Scaling,
                           "message round trip, " + message.label + ", 8 threads / 1", path, floor, 6});
        }
    }
    const std::string& large = bench::MessageTextOf("1 MiB");
    const std::string heapPath = "peak heap, message 1 MiB";
    const std::string heapFloor = heapPath + " | floor";
    bench::Register(heapPath, [&large](benchmark::State& s) { PeakHeap(s, large, RoundTrip); })
        ->Setup(QuietLibrary)
        ->Iterations(5);
    bench::Register(heapFloor, [&large](benchmark::State& s) { PeakHeap(s, large, ParseAndWrite); })->Iterations(5);
    bench::AddRow({bench::Section::Heap, bench::RowKind::HeapRatio, "peak heap, message 1 MiB (x text size)", heapPath,
                   heapFloor, 6});
    return 0;
}();

// The per-message costs of logging that is off.
void DisabledLogMessage(benchmark::State& state) {
    Logger* logger = Logger::GetLogger(SingletonAccess::kGetOrCreate);
    for (auto _ : state) logger->Log(kLogDev + 1, "never %s", "emitted");
}
BENCHMARK(DisabledLogMessage)->Setup(QuietLibrary);

void LoggerLookup(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(Logger::GetLogger(SingletonAccess::kGetOrCreate));
}
BENCHMARK(LoggerLookup)->Setup(QuietLibrary)->Threads(1)->Threads(8)->UseRealTime();

}  // namespace

}  // namespace tev
