#include "platform/FileVersion.h"
#include "support/LibraryCopies.h"

namespace testing_support {

// The version resource travels with the file; a copy can only be checked against it.
std::string CopyLibraryWithVersion(const std::filesystem::path& source, const std::filesystem::path& target,
                                   std::uint64_t version, std::vector<std::filesystem::path>& made) {
    std::error_code error;
    if (!std::filesystem::copy_file(source, target, std::filesystem::copy_options::overwrite_existing, error))
        return "cannot copy " + source.string() + ": " + error.message();
    made.push_back(target);
    const std::uint64_t read = platform::ReadFileVersion(target.u16string());
    if (read != version) return source.string() + " has version " + VersionText(read) + ", not " + VersionText(version);
    return {};
}

}  // namespace testing_support
