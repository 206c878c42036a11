/*
 * Puts copies of libraries, with any detached signature, where a test needs them and removes them
 * when the object is destroyed. Both ways of placing go through CopyWithSignature, and each path
 * is recorded in placed_ as soon as it is made, so a placement that fails halfway is still cleaned
 * up. Failures come back as text; an empty text means success.
 */
#include "support/LibraryCopies.h"

#include "platform/FileVersion.h"

namespace testing_support {

namespace {

// Beside a library off Windows; Windows signatures are inside the file.
const char kDetachedSignatureExtension[] = ".p7s";

std::filesystem::path WithExtension(const std::filesystem::path& path, const char* extension) {
    std::filesystem::path result = path;
    // Appends rather than replaces: "a.so" becomes "a.so.p7s".
    result += extension;
    return result;
}

}  // namespace

LibraryCopies::~LibraryCopies() {
    std::error_code ignored;
    // Goes backwards, so a link is removed before the file it points to. Errors are dropped
    // because a destructor has nobody to report them to.
    for (auto it = placed_.rbegin(); it != placed_.rend(); ++it) std::filesystem::remove(*it, ignored);
}

std::string LibraryCopies::Place(const std::filesystem::path& source, const std::filesystem::path& folder,
                                 const std::string& fileName, std::uint64_t version) {
    std::string failure = CopyWithSignature(source, folder, folder / fileName, fileName);
    if (!failure.empty()) return failure;
    // The version is read from the copy, not the source. On a mismatch the copy stays until the
    // destructor runs.
    const std::uint64_t read = platform::ReadFileVersion((folder / fileName).u16string());
    if (read != version) return source.string() + " has version " + VersionText(read) + ", not " + VersionText(version);
    return {};
}

std::string LibraryCopies::PlaceUnderVersionedName(const std::filesystem::path& source,
                                                   const std::filesystem::path& folder, const std::string& fileName,
                                                   std::uint64_t nameVersion) {
    // For "a.so" and 0x0001000200030004 the file is "a.so.1.2.3.4", and "a.so" becomes a link to
    // it.
    const std::string versionedName = fileName + "." + VersionText(nameVersion);
    std::string failure = CopyWithSignature(source, folder, folder / versionedName, fileName);
    if (!failure.empty()) return failure;
    const std::filesystem::path link = folder / fileName;
    std::error_code error;
    // create_symlink fails if the name is taken. It also resets the error, so only its own result
    // is judged below.
    std::filesystem::remove(link, error);
    // The target is a bare file name, which resolves in the link's own folder.
    std::filesystem::create_symlink(versionedName, link, error);
    if (error) return "cannot link " + link.string() + ": " + error.message();
    placed_.push_back(link);
    return {};
}

// The signature goes beside the name a loader is given, fileName.
std::string LibraryCopies::CopyWithSignature(const std::filesystem::path& source, const std::filesystem::path& folder,
                                             const std::filesystem::path& file, const std::string& fileName) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) return "cannot create " + folder.string() + ": " + error.message();
    const auto overwrite = std::filesystem::copy_options::overwrite_existing;
    if (!std::filesystem::copy_file(source, file, overwrite, error))
        return "cannot copy " + source.string() + ": " + error.message();
    placed_.push_back(file);
    const std::filesystem::path signature = WithExtension(source, kDetachedSignatureExtension);
    // A library without a detached signature is placed all the same.
    if (std::filesystem::exists(signature)) {
        const std::filesystem::path copy = WithExtension(folder / fileName, kDetachedSignatureExtension);
        if (!std::filesystem::copy_file(signature, copy, overwrite, error))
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
