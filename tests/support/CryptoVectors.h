#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace testing_support {

using Bytes = std::vector<std::uint8_t>;

// The reason text a cryptor of this target puts after the code in a failure text: the
// system's message on Windows, OpenSSL's reason elsewhere.
std::string CryptoReasonText(std::uint32_t code);

// tests/fixtures/crypto/vectors.txt as copied beside the test programs: test-only keys and
// the outputs the openssl command line gives for them.
class CryptoVectors {
public:
    // Loads the file once; a missing file or name fails the calling test.
    static const CryptoVectors& Get();
    const std::string& Text(const std::string& name) const;
    Bytes Hex(const std::string& name) const;

private:
    std::map<std::string, std::string> values_;
};

Bytes HexToBytes(const std::string& hex);

}  // namespace testing_support
