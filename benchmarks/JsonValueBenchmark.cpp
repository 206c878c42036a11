// JsonValue's parse and text form against rapidjson's DOM on the same texts.
#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include <string>

#include "MessageTexts.h"
#include "RatioTable.h"
#include "json/JsonValue.h"

namespace tev {
namespace {

void ParseAndWriteJsonValue(benchmark::State& state, const std::string& source) {
    // Built once before the loop, so the cost of wrapping the source text is left out.
    const TextValue text(source);
    for (auto _ : state) {
        // A new value in each pass, as the DOM side has a new document: neither can profit from
        // memory kept by the previous pass.
        JsonValue value;
        value.Parse(text);
        benchmark::DoNotOptimize(value.ToString());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(source.size()));
}

void ParseAndWriteDom(benchmark::State& state, const std::string& source) {
    for (auto _ : state) {
        rapidjson::Document document;
        document.Parse(source.c_str(), source.size());
        rapidjson::StringBuffer buffer;
        rapidjson::PrettyWriter<rapidjson::StringBuffer, rapidjson::UTF8<>, rapidjson::ASCII<>> writer(buffer);
        writer.SetIndent(' ', 4);
        document.Accept(writer);
        benchmark::DoNotOptimize(buffer.GetString());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(source.size()));
}

const int kRegistered = [] {
    // Each message text gives two benchmarks and one row that joins them by name.
    for (const bench::MessageText& message : bench::MessageTexts()) {
        const std::string& text = message.text;
        const std::string path = "JsonValue parse + text form " + message.label;
        const std::string floor = path + " | floor";
        // The lambda runs long after this loop has ended. Its reference stays valid because
        // MessageTexts returns a static vector that is not changed after it is built.
        bench::Register(path, [&text](benchmark::State& s) { ParseAndWriteJsonValue(s, text); });
        bench::Register(floor, [&text](benchmark::State& s) { ParseAndWriteDom(s, text); });
        bench::AddRow({bench::Section::Json, bench::RowKind::TimeRatio, "JsonValue parse + text form, " + message.label,
                       path, floor, 1.5});
    }
    return 0;
}();

}  // namespace
}  // namespace tev
