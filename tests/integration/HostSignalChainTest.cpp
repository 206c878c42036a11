// Hosts that install a fault handler of their own before they load the library
// (tests/hosts/SignalChainHost.c), and hosts that load two copies of it from two folders.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/ChildProcess.h"
#include "support/TestEnvironment.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ScratchFolder;

// Runs a separate host program once per row, because a row may expect the host to die of a signal,
// which would end the test program too. The row's mode is the first argument, followed by the
// paths of freshly copied libraries, and the host's exit status is the main verdict.
constexpr int kHostHandlerStatus = 42;
// A death by signal is reported as 128 plus the signal number; SIGSEGV is 11, so this is 139.
constexpr int kKilledBySegmentationFault = 128 + 11;

// The test has only two folders to fill, so copies above 2 would still give two.
struct HostCase {
    const char* mode;
    int copies;
    int status;
    const char* output;  // null: not looked at
    // Set for the run: no static TLS to spare for loaded libraries, as in a process that has
    // used it all up.
    bool noStaticTlsToSpare = false;
};

class HostSignalChain : public testing::TestWithParam<HostCase> {};

TEST_P(HostSignalChain, TheHostsHandlerSeesItsFaultsAsTheKernelDeliversThem) {
    if (testing_support::OnWindows()) GTEST_SKIP() << "signal dispositions and the loader's static TLS are POSIX's";
    const HostCase& c = GetParam();
    ScratchFolder first;
    ScratchFolder second;
    ScratchFolder output;
    std::vector<std::string> arguments{c.mode};
    for (ScratchFolder* folder : {&first, &second}) {
        // The mode takes the first slot: with one copy the size is 1, then 2, which ends the loop
        // before the second folder.
        if (static_cast<int>(arguments.size()) > c.copies) break;
        fs::copy_file(testing_support::TestProgramFolder() / TEV_WRAPPER_FILE_NAME,
                      folder->Path() / TEV_WRAPPER_FILE_NAME);
        arguments.push_back((folder->Path() / TEV_WRAPPER_FILE_NAME).string());
    }
    // Declared outside the if so that it still holds when the host starts, since glibc reads its
    // tunables at program start.
    std::optional<testing_support::ScopedEnvironment> tunables;
    if (c.noStaticTlsToSpare)
        tunables.emplace("GLIBC_TUNABLES", std::optional<std::string>("glibc.rtld.optional_static_tls=0"));
    const auto run = testing_support::RunProgramCapturingOutput(
        testing_support::TestProgramFolder() / "tev-signal-chain-host", arguments, output.Path());
    EXPECT_EQ(run.status, c.status) << run.errors;
    if (c.output) {
        EXPECT_EQ(run.output, c.output);
    }
}

// The first row expects both the handler's output and death by the signal: the handler runs once,
// and a later fault meets the default action.
INSTANTIATE_TEST_SUITE_P(Hosts, HostSignalChain,
                         testing::Values(HostCase{"reset-hand", 1, kKilledBySegmentationFault, "handled 1\n"},
                                         HostCase{"no-defer", 1, kHostHandlerStatus, nullptr},
                                         HostCase{"unload-in-load-order", 2, kHostHandlerStatus, nullptr},
                                         HostCase{"unload-in-reverse-order", 2, kHostHandlerStatus, nullptr},
                                         HostCase{"side-by-side", 2, 0, nullptr},
                                         HostCase{"side-by-side", 2, 0, nullptr, true}),
                         [](const testing::TestParamInfo<HostCase>& param) {
                             // Test names can't hold hyphens, and the suffix keeps the two
                             // side-by-side rows from sharing a name.
                             std::string name = param.param.mode;
                             for (char& character : name)
                                 if (character == '-') character = '_';
                             return name + (param.param.noStaticTlsToSpare ? "_with_no_static_tls_to_spare" : "");
                         });

}  // namespace
