#pragma once

// Each hot path is measured beside its floor (the least work that gives the same result) in the
// same run, and the table compares the two, so that a busy or slow machine affects both sides.
#include <benchmark/benchmark.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace tev::bench {

enum class Section { Message, MessageDevLog, Threads, Heap, Json, Crypto, Walk, Identity };

enum class RowKind {
    TimeRatio,  // path time / floor time; the goal is a maximum
    Scaling,    // throughput with many threads / with one; the goal is a minimum
    HeapRatio,  // peak heap / text size, from the "heap_x" counters; the goal is a maximum
};

struct Row {
    Section section;
    RowKind kind;
    std::string title;
    // TimeRatio and HeapRatio: the path's and the floor's benchmark. Scaling: the path's
    // benchmark, whose runs at one and at many threads are compared; the floor's likewise.
    std::string path;
    std::string floor;
    double goal;
};

void AddRow(Row row);

// The counter a heap benchmark reports: its peak heap as a multiple of the text's size.
inline constexpr char kHeapCounter[] = "heap_x";

// Registers the benchmark under the name and returns it for further settings.
benchmark::internal::Benchmark* Register(const std::string& name, std::function<void(benchmark::State&)> body);

// Prints each run as the console reporter does and keeps it for the table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override;
    void PrintTable(std::ostream& out) const;

private:
    struct Measured {
        std::string name;
        std::int64_t threads;
        std::vector<double> secondsPerIteration;
        std::vector<double> heapRatio;
    };
    const Measured* Find(const std::string& name, std::int64_t threads) const;
    std::vector<Measured> measured_;
};

}  // namespace tev::bench
