/*
 * Checks the text made for an error code: a fixed prefix with the code in decimal and hex, then
 * the system's message. SystemText asks the platform for that message, so results are compared
 * with what the running system says.
 */
#include <gtest/gtest.h>

#include "platform/LastError.h"
#include "platform/Module.h"
#include "util/ErrorText.h"
#include "util/Text.h"

namespace tev {

namespace {

// The system's texts differ between Windows, Wine and POSIX, so expectations are read from
// the platform rather than written out.
std::string SystemText(std::uint32_t code) { return Utf16ToUtf8(platform::SystemMessage(code, true)); }

TEST(ErrorText, CarriesTheCodeInDecimalAndHexBeforeTheMessage) {
    struct Case {
        std::uint32_t code;
        const char* number;
    };
    for (const Case& c : {Case{0, "0 (0x0)"}, Case{5, "5 (0x5)"}, Case{0x80070490, "2147943568 (0x80070490)"}}) {
        EXPECT_EQ(GetErrorText(c.code), std::string("Error code: ") + c.number + " - " + SystemText(c.code));
    }
}

TEST(ErrorText, ModuleNotFoundAlwaysHasAText) {
    const std::string system = SystemText(126);
    // A system without a text for 126 gets the built-in sentence, so the message is not empty
    // there either.
    const std::string expected = system.empty() ? "The specified module could not be found." : system;
    EXPECT_EQ(GetErrorText(126), "Error code: 126 (0x7e) - " + expected);
    EXPECT_FALSE(GetSystemErrorText(126).empty());
}

TEST(ErrorText, UnknownCodeHasAnEmptyMessage) {
    // The prefix stays even when no message follows it.
    constexpr std::uint32_t kUnknown = 0x2BADF00D;
    EXPECT_EQ(GetErrorText(kUnknown), "Error code: 732819469 (0x2badf00d) - ");
    EXPECT_TRUE(GetSystemErrorText(kUnknown).empty());
}

TEST(ErrorText, LastErrorAfterAFailedLoadNamesThatFailure) {
    EXPECT_EQ(platform::LoadModule(u"no-such-library-anywhere.bin"), nullptr);
    // Read at once, before another call can change it. GetErrorText then has to find the same code
    // by itself through kThreadLastError.
    const std::uint32_t code = platform::GetThreadLastError();
    EXPECT_NE(code, 0u);
    const std::string text = GetErrorText(kThreadLastError);
    char prefix[64];
    std::snprintf(prefix, sizeof prefix, "Error code: %u (0x%x) - ", code, code);
    EXPECT_EQ(text.rfind(prefix, 0), 0u) << text;
    EXPECT_GT(text.size(), std::string(prefix).size()) << "the loader's reason is missing";
}

}  // namespace

}  // namespace tev
