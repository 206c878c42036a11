/*
 * Loads the crypto test vectors into a map on first use and looks them up by name, as text or as
 * bytes decoded from hexadecimal. A failed lookup records a test failure without throwing, so the
 * calling test carries on.
 */
#include "support/CryptoVectors.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/TestEnvironment.h"

namespace testing_support {

namespace {

// Text returns a reference, so the answer for an unknown name must outlive the call.
const std::string kMissing;

}  // namespace

Bytes HexToBytes(const std::string& hex) {
    Bytes bytes;
    // Takes two digits at a time: "0aff" gives 0x0a, 0xff. An odd last digit is dropped.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

const CryptoVectors& CryptoVectors::Get() {
    static const CryptoVectors vectors = [] {
        CryptoVectors loaded;
        std::ifstream file(TestProgramFolder() / "fixtures" / "crypto" / "vectors.txt");
        std::string line;
        while (std::getline(file, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.empty() || line[0] == '#') continue;
            const std::size_t space = line.find(' ');
            if (space == std::string::npos) continue;
            // Only the first space separates, so a value may itself hold spaces.
            loaded.values_[line.substr(0, space)] = line.substr(space + 1);
        }
        return loaded;
    }();
    // Checked on each call, outside the one-time load, so that each test using the vectors fails.
    EXPECT_FALSE(vectors.values_.empty()) << "fixtures/crypto/vectors.txt is missing beside the test program";
    return vectors;
}

const std::string& CryptoVectors::Text(const std::string& name) const {
    const auto found = values_.find(name);
    if (found == values_.end()) {
        ADD_FAILURE() << "no test vector named " << name;
        return kMissing;
    }
    return found->second;
}

Bytes CryptoVectors::Hex(const std::string& name) const { return HexToBytes(Text(name)); }

}  // namespace testing_support
