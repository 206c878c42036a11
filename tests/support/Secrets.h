#pragma once

// Comparisons of tokens and keys whose failure messages show sizes and hashes only, so that no
// secret reaches a test's output.
#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace testing_support {

inline std::string DescribeSecret(const std::string& secret) {
    return std::to_string(secret.size()) + " bytes (hash " + std::to_string(std::hash<std::string>()(secret)) + ")";
}

inline testing::AssertionResult SameSecret(const std::string& actual, const std::string& expected) {
    if (actual == expected) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "got " << DescribeSecret(actual) << ", expected " << DescribeSecret(expected);
}

inline testing::AssertionResult DifferentSecrets(const std::string& one, const std::string& other) {
    if (one != other) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "both are the same " << DescribeSecret(one);
}

}  // namespace testing_support
