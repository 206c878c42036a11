/*
 * Collects timings while the benchmarks run and sets each path against its floor at the end.
 * Initialisers in the benchmark files add rows and register benchmarks before main. ReportRuns
 * then files each run's time under its name and thread count, and PrintTable looks those up by the
 * names in the rows. The link is purely textual: a name that was filtered out or misspelt gives
 * NAN, which is printed as n/a and not judged.
 */
#include "RatioTable.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tev::bench {

namespace {

std::vector<Row>& Rows() {
    // A static inside the function, because AddRow is called from initialisers of other files,
    // whose order relative to this file is not fixed.
    static std::vector<Row> rows;
    return rows;
}

// Takes a copy because it sorts. 3, 1, 2 gives 2, and 4, 1, 3, 2 gives (2 + 3) / 2 = 2.5; no
// values give NAN.
double Median(std::vector<double> values) {
    if (values.empty()) return NAN;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

std::string FormatTime(double seconds) {
    if (std::isnan(seconds)) return "n/a";
    char text[32];
    // The unit follows the size: 0.0025 s prints as 2.50 ms, 0.00000025 s as 250.0 ns.
    if (seconds >= 1e-3)
        std::snprintf(text, sizeof text, "%.2f ms", seconds * 1e3);
    else if (seconds >= 1e-6)
        std::snprintf(text, sizeof text, "%.2f us", seconds * 1e6);
    else
        std::snprintf(text, sizeof text, "%.1f ns", seconds * 1e9);
    return text;
}

std::string FormatFactor(double value) {
    if (std::isnan(value)) return "n/a";
    char text[32];
    std::snprintf(text, sizeof text, "x%.2f", value);
    return text;
}

std::string Pad(const std::string& text, std::size_t width, bool right) {
    // A longer text is not cut, so it pushes the columns after it to the right.
    if (text.size() >= width) return text;
    const std::string fill(width - text.size(), ' ');
    return right ? fill + text : text + fill;
}

}  // namespace

void AddRow(Row row) { Rows().push_back(std::move(row)); }

benchmark::internal::Benchmark* Register(const std::string& name, std::function<void(benchmark::State&)> body) {
    return benchmark::RegisterBenchmark(name.c_str(), [body](benchmark::State& state) { body(state); });
}

void RatioReporter::ReportRuns(const std::vector<Run>& runs) {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
        // Aggregates such as a mean are left out, since the table takes its own median of the
        // repetitions; failed runs and runs without iterations have no usable time.
        if (run.run_type != Run::RT_Iteration || run.error_occurred || run.iterations == 0) continue;
        // The bare function name carries no suffix for threads or arguments, so it equals the name
        // given to Register; the thread count is compared separately.
        const std::string& name = run.run_name.function_name;
        auto found = std::find_if(measured_.begin(), measured_.end(),
                                  [&](const Measured& m) { return m.name == name && m.threads == run.threads; });
        if (found == measured_.end()) found = measured_.insert(measured_.end(), Measured{name, run.threads, {}, {}});
        found->secondsPerIteration.push_back(run.real_accumulated_time / static_cast<double>(run.iterations));
        auto counter = run.counters.find(kHeapCounter);
        // Runs without this counter leave the list empty, and its median is then NAN.
        if (counter != run.counters.end()) found->heapRatio.push_back(counter->second.value);
    }
}

const RatioReporter::Measured* RatioReporter::Find(const std::string& name, std::int64_t threads) const {
    for (const Measured& m : measured_)
        if (m.name == name && m.threads == threads) return &m;
    return nullptr;
}

void RatioReporter::PrintTable(std::ostream& out) const {
    if (measured_.empty()) return;
    std::vector<Row> rows = Rows();
    // Works on a copy, and the stable sort keeps the rows of a section in the order they were
    // added.
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.section < b.section; });

    auto seconds = [this](const std::string& name, std::int64_t threads) {
        const Measured* m = Find(name, threads);
        return m ? Median(m->secondsPerIteration) : NAN;
    };
    auto heap = [this](const std::string& name) {
        const Measured* m = Find(name, 1);
        return m ? Median(m->heapRatio) : NAN;
    };
    // Throughput with the most threads measured over that with one.
    auto scaling = [this, &seconds](const std::string& name) {
        std::int64_t most = 1;
        for (const Measured& m : measured_)
            if (m.name == name) most = std::max(most, m.threads);
        // Less time per iteration means more throughput, so the one-thread time is on top: 100 ns
        // alone and 25 ns with the most threads give 4. Without a threaded run there is nothing to
        // compare.
        return most == 1 ? NAN : seconds(name, 1) / seconds(name, most);
    };

    const std::size_t titleWidth = 52;
    out << "\n"
        << Pad("hot path", titleWidth, false) << Pad("path", 12, true) << Pad("floor", 12, true)
        << Pad("ratio", 9, true) << Pad("goal", 9, true) << "\n";
    out << std::string(titleWidth + 12 + 12 + 9 + 9 + 6, '-') << "\n";
    for (const Row& row : rows) {
        std::string pathText, floorText, goalText;
        double value = NAN;
        bool met = false;
        char goal[16];
        switch (row.kind) {
            case RowKind::TimeRatio: {
                const double path = seconds(row.path, 1);
                const double floor = seconds(row.floor, 1);
                pathText = FormatTime(path);
                floorText = FormatTime(floor);
                // 1.2 us over a floor of 1.0 us gives 1.20, which meets a goal of 1.2 or more but
                // is OVER for 1.05.
                value = path / floor;
                met = value <= row.goal;
                std::snprintf(goal, sizeof goal, "<= %.2f", row.goal);
                break;
            }
            case RowKind::Scaling: {
                const double path = scaling(row.path);
                const double floor = scaling(row.floor);
                pathText = FormatFactor(path);
                floorText = FormatFactor(floor);
                // Here and for the heap the path's own factor is judged; the floor's is shown only
                // for comparison. Scaling is the one kind where the goal is a lower limit.
                value = path;
                met = value >= row.goal;
                std::snprintf(goal, sizeof goal, ">= %.1f", row.goal);
                break;
            }
            case RowKind::HeapRatio: {
                const double path = heap(row.path);
                const double floor = heap(row.floor);
                pathText = FormatFactor(path);
                floorText = FormatFactor(floor);
                value = path;
                met = value <= row.goal;
                std::snprintf(goal, sizeof goal, "<= %.1f", row.goal);
                break;
            }
        }
        char ratio[32] = "n/a";
        if (!std::isnan(value)) std::snprintf(ratio, sizeof ratio, "%.2f", value);
        // Comparisons with NAN are false, so met alone would report a missing measurement as OVER.
        const bool judged = !std::isnan(value) && !std::isnan(row.goal);
        // Replaces the text the switch has already formatted from the NAN goal.
        if (std::isnan(row.goal)) std::snprintf(goal, sizeof goal, "-");
        out << Pad(row.title, titleWidth, false) << Pad(pathText, 12, true) << Pad(floorText, 12, true)
            << Pad(ratio, 9, true) << Pad(goal, 9, true)
            << (!judged ? ""
                : met   ? "  ok"
                        : "  OVER")
            << "\n";
    }
    out << "\nratio: path time / floor time; for threads, the path's throughput with 8 threads over one thread's\n"
           "(path and floor columns: each one's own scaling); for heap, the peak heap over the text's size.\n";
}

}  // namespace tev::bench
