#include "JwsAlgorithm.h"

namespace standin {

namespace {

constexpr JwsAlgorithmFacts kAlgorithms[] = {
    {JwsAlgorithm::kRs256, "RS256", "RSA", "", 0, JwsDigest::kSha256, false},
    {JwsAlgorithm::kRs384, "RS384", "RSA", "", 0, JwsDigest::kSha384, false},
    {JwsAlgorithm::kRs512, "RS512", "RSA", "", 0, JwsDigest::kSha512, false},
    {JwsAlgorithm::kPs256, "PS256", "RSA", "", 0, JwsDigest::kSha256, true},
    {JwsAlgorithm::kPs384, "PS384", "RSA", "", 0, JwsDigest::kSha384, true},
    {JwsAlgorithm::kPs512, "PS512", "RSA", "", 0, JwsDigest::kSha512, true},
    {JwsAlgorithm::kEs256, "ES256", "EC", "P-256", 32, JwsDigest::kSha256, false},
    {JwsAlgorithm::kEs384, "ES384", "EC", "P-384", 48, JwsDigest::kSha384, false},
    {JwsAlgorithm::kEs512, "ES512", "EC", "P-521", 66, JwsDigest::kSha512, false},
    {JwsAlgorithm::kEdDsa, "EdDSA", "OKP", "Ed25519", 32, JwsDigest::kNone, false},
};

}  // namespace

std::optional<JwsAlgorithm> JwsAlgorithmNamed(std::string_view name) {
    for (const JwsAlgorithmFacts& facts : kAlgorithms)
        if (name == facts.name) return facts.algorithm;
    return std::nullopt;
}

const JwsAlgorithmFacts& FactsOf(JwsAlgorithm algorithm) { return kAlgorithms[static_cast<std::size_t>(algorithm)]; }

std::string JwsAlgorithmNames(const std::vector<JwsAlgorithm>& algorithms) {
    std::string names;
    for (const JwsAlgorithm algorithm : algorithms)
        names += (names.empty() ? "" : " ") + std::string(FactsOf(algorithm).name);
    return names;
}

}  // namespace standin
