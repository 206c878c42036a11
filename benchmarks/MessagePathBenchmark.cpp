// The costs a host pays per message: the disabled log level test, the registry lookups and
// the JSON round trip of a request and its answer.
#include <benchmark/benchmark.h>

#include <string>

#include "TevSDKIdentityWrapper.h"
#include "core/Logger.h"
#include "core/SingletonManager.h"
#include "json/JsonValue.h"

namespace tev {

namespace {

const char kRequest[] = R"({"access_token": true, "idsdk": true, "helvix_env": "production", "_timeout": 5000})";

void DisabledLogMessage(benchmark::State& state) {
    Logger* logger = Logger::GetLogger(SingletonAccess::kGetOrCreate);
    for (auto _ : state) logger->Log(kLogDev + 1, "never %s", "emitted");
}
BENCHMARK(DisabledLogMessage);

void LoggerLookup(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(Logger::GetLogger(SingletonAccess::kGetOrCreate));
}
BENCHMARK(LoggerLookup);

void RequestRoundTrip(benchmark::State& state) {
    for (auto _ : state) {
        JsonValue request;
        request.Parse(TextValue(kRequest));
        JsonValue answer = request;
        answer[TextValue("_returnCode")] = JsonValue(0.0);
        benchmark::DoNotOptimize(answer.ToString());
    }
}
BENCHMARK(RequestRoundTrip);

void UnknownMessageThroughTheExports(benchmark::State& state) {
    for (auto _ : state) FreeMessage_TevSDKIdentityWrapper(ProcessMessage_TevSDKIdentityWrapper("Unknown", kRequest));
}
BENCHMARK(UnknownMessageThroughTheExports);

}  // namespace

}  // namespace tev
