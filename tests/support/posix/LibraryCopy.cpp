#include "platform/FileVersion.h"
#include "support/LibraryCopies.h"

namespace testing_support {

// A shared library's version is its name's: the copy is the versioned file, and the name
// asked for is a link to it, as an installed library is.
std::string CopyLibraryWithVersion(const std::filesystem::path& source, const std::filesystem::path& target,
                                   std::uint64_t version, std::vector<std::filesystem::path>& made) {
    std::error_code error;
    const auto overwrite = std::filesystem::copy_options::overwrite_existing;
    if (version == 0) {
        if (!std::filesystem::copy_file(source, target, overwrite, error))
            return "cannot copy " + source.string() + ": " + error.message();
        made.push_back(target);
        return {};
    }
    std::filesystem::path versioned = target;
    versioned += "." + VersionText(version);
    if (!std::filesystem::copy_file(source, versioned, overwrite, error))
        return "cannot copy " + source.string() + ": " + error.message();
    made.push_back(versioned);
    std::filesystem::remove(target, error);
    std::filesystem::create_symlink(versioned.filename(), target, error);
    if (error) return "cannot link " + target.string() + ": " + error.message();
    made.push_back(target);
    const std::uint64_t read = platform::ReadFileVersion(target.u16string());
    if (read != version) return target.string() + " reads as version " + VersionText(read);
    return {};
}

}  // namespace testing_support
