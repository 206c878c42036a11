#include "StandinSettings.h"

#include <charconv>

#include "XmlDocument.h"
#include "platform/FileSystem.h"
#include "platform/PathText.h"
#include "util/DirectoryWalker.h"
#include "util/Files.h"
#include "util/KnownFolders.h"
#include "util/Paths.h"
#include "util/Text.h"

namespace Quandrel::WebServices::Standin {

using tev::FolderId;
using tev::GetFolderPath;
using tev::GetParentPath;
using tev::GetPathSize;
using tev::JoinPath;
using tev::kUnknownSize;
using tev::ReadTextFile;
using tev::TrimWhitespace;
using tev::Utf8ToUtf16;

namespace {

// A settings file is a few hundred bytes; anything this large is not one.
constexpr std::uint64_t kMaxSettingsFileSize = 64 * 1024;
// A token lives at most a day.
constexpr std::int64_t kMaxTokenLifetimeSeconds = 24 * 60 * 60;

std::u16string FindSettingsFile(const std::vector<std::u16string>& searchFolders) {
    std::vector<std::u16string> folders = searchFolders;
    folders.push_back(GetParentPath(GetFolderPath(FolderId::ThisLibrary)));
    for (const std::u16string& folder : folders) {
        if (folder.empty()) continue;
        const std::u16string file = JoinPath(folder, kSettingsFileName);
        if (platform::PathExists(file) && !platform::IsFolder(file)) return file;
    }
    return {};
}

std::optional<bool> ParseSwitch(const std::string& text) {
    const std::string value = TrimWhitespace(text);
    if (value == "true" || value == "1") return true;
    if (value == "false" || value == "0") return false;
    return std::nullopt;
}

std::optional<std::int64_t> ParseSeconds(const std::string& text) {
    const std::string value = TrimWhitespace(text);
    std::int64_t seconds = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), seconds);
    if (error != std::errc() || end != value.data() + value.size()) return std::nullopt;
    if (seconds < 1 || seconds > kMaxTokenLifetimeSeconds) return std::nullopt;
    return seconds;
}

// Reads the document into settings; false when it is not a settings document.
bool ReadSettings(const std::u16string& file, StandinSettings& settings) {
    const std::uint64_t size = GetPathSize(file);
    if (size == kUnknownSize || size > kMaxSettingsFileSize) return false;
    XmlDocument document;
    if (!document.Parse(ReadTextFile(file))) return false;
    const XmlElement* root = document.Root();
    if (root->name != "SSOClient") return false;
    if (const XmlElement* folder = document.Child(*root, "StateFolder")) {
        const std::u16string path = Utf8ToUtf16(TrimWhitespace(folder->text));
        if (path.empty()) return false;
        settings.stateFolder = platform::IsRelativePath(path) ? JoinPath(GetParentPath(file), path) : path;
    }
    if (const XmlElement* offline = document.Child(*root, "Offline")) {
        const std::optional<bool> value = ParseSwitch(offline->text);
        if (!value) return false;
        settings.offline = *value;
    }
    if (const XmlElement* lifetime = document.Child(*root, "TokenLifetime")) {
        const std::optional<std::int64_t> value = ParseSeconds(lifetime->text);
        if (!value) return false;
        settings.tokenLifetimeSeconds = *value;
    }
    if (const XmlElement* profile = document.Child(*root, "Profile")) {
        settings.profile = ProfileOf(*profile);
        if (!settings.profile) return false;
    }
    return true;
}

}  // namespace

std::optional<LocalProfile> ProfileOf(const XmlElement& profile) {
    const std::string* userId = profile.Attribute("UserId");
    if (!userId || TrimWhitespace(*userId).empty()) return std::nullopt;
    const std::string* displayName = profile.Attribute("DisplayName");
    const std::string* email = profile.Attribute("Email");
    return LocalProfile{TrimWhitespace(*userId), displayName ? *displayName : "", email ? *email : ""};
}

std::u16string DefaultStateFolder() {
    return JoinPath(JoinPath(GetFolderPath(FolderId::LocalAppData), u"Quandrel"), u"Web Services");
}

StandinSettings LoadSettings(const std::vector<std::u16string>& searchFolders) {
    StandinSettings settings;
    settings.stateFolder = DefaultStateFolder();
    settings.file = FindSettingsFile(searchFolders);
    if (settings.file.empty()) return settings;
    StandinSettings read = settings;
    if (ReadSettings(settings.file, read)) return read;
    settings.valid = false;
    return settings;
}

}  // namespace Quandrel::WebServices::Standin
