#include "DefaultProfile.h"

#include <filesystem>

#include "PrivateFiles.h"
#include "StateFiles.h"
#include "XmlDocument.h"
#include "util/DirectoryWalker.h"
#include "util/Files.h"
#include "util/Paths.h"

namespace Quandrel::WebServices::Standin {

using tev::GetPathSize;
using tev::JoinPath;
using tev::kUnknownSize;
using tev::ReadTextFile;

namespace {

// A profile is one element; anything this large is not one.
constexpr std::uint64_t kMaxProfileFileSize = 64 * 1024;

const char kDefaultProfile[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
    "<Profile UserId=\"dev.user@example.com\" DisplayName=\"Dev User\" Email=\"dev.user@example.com\"/>\r\n";

}  // namespace

std::optional<LocalProfile> ReadDefaultProfile(const std::u16string& stateFolder, std::string& why) {
    const std::u16string path = JoinPath(stateFolder, kDefaultProfileFileName);
    std::error_code error;
    if (std::filesystem::symlink_status(std::filesystem::path(path), error).type() ==
        std::filesystem::file_type::not_found) {
        if (!standin::EnsurePrivateFolder(std::filesystem::path(stateFolder)) ||
            !standin::ReplaceFileAtomically(std::filesystem::path(path), kDefaultProfile)) {
            why = "the default profile Profile.xml cannot be made in the state folder";
            return std::nullopt;
        }
    }
    const std::uint64_t size = GetPathSize(path);
    XmlDocument document;
    if (size == kUnknownSize || size > kMaxProfileFileSize || !document.Parse(ReadTextFile(path)) ||
        document.Root()->name != "Profile") {
        why = "the default profile Profile.xml is not a profile document";
        return std::nullopt;
    }
    std::optional<LocalProfile> profile = ProfileOf(*document.Root());
    if (!profile) why = "the default profile Profile.xml names no UserId";
    return profile;
}

}  // namespace Quandrel::WebServices::Standin
