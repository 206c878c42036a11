#include "support/LibraryCopies.h"

namespace testing_support {

namespace {

// Beside a library off Windows; Windows signatures are inside the file.
const char kDetachedSignatureExtension[] = ".p7s";

std::filesystem::path WithExtension(const std::filesystem::path& path, const char* extension) {
    std::filesystem::path result = path;
    result += extension;
    return result;
}

}  // namespace

LibraryCopies::~LibraryCopies() {
    std::error_code ignored;
    for (auto it = placed_.rbegin(); it != placed_.rend(); ++it) std::filesystem::remove(*it, ignored);
}

std::string LibraryCopies::Place(const std::filesystem::path& source, const std::filesystem::path& folder,
                                 const std::string& fileName, std::uint64_t version) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) return "cannot create " + folder.string() + ": " + error.message();
    const std::filesystem::path target = folder / fileName;
    std::string failure = CopyLibraryWithVersion(source, target, version, placed_);
    if (!failure.empty()) return failure;
    const std::filesystem::path signature = WithExtension(source, kDetachedSignatureExtension);
    if (std::filesystem::exists(signature)) {
        const std::filesystem::path copy = WithExtension(target, kDetachedSignatureExtension);
        if (!std::filesystem::copy_file(signature, copy, std::filesystem::copy_options::overwrite_existing, error))
            return "cannot copy " + signature.string() + ": " + error.message();
        placed_.push_back(copy);
    }
    return {};
}

std::string VersionText(std::uint64_t version) {
    std::string text;
    for (int shift = 48; shift >= 0; shift -= 16) {
        if (!text.empty()) text += '.';
        text += std::to_string((version >> shift) & 0xFFFF);
    }
    return text;
}

}  // namespace testing_support
