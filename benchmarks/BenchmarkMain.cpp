// Runs every benchmark, then prints the table of each hot path against its floor.
#include <benchmark/benchmark.h>

#include <iostream>

#include "RatioTable.h"
#include "Scratch.h"
#include "TevSDKIdentityWrapper.h"

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // Marker files in the real temporary folder must not change what is measured.
    tev::bench::UseQuietTemporaryFolder();
    tev::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintTable(std::cout);
    Finalize_TevSDKIdentityWrapper();
    benchmark::Shutdown();
    tev::bench::RemoveScratchFolder();
    return 0;
}
