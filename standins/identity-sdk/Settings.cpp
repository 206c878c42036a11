#include "Settings.h"

#include <rapidjson/document.h>

#include <string>

#include "StandInFiles.h"
#include "platform/KnownFolder.h"

namespace standin {

namespace {

constexpr char kDefaultStateFolderName[] = "QndlIdentitySDK-standin";
constexpr char kProfileFileName[] = "profile.json";
constexpr std::int64_t kLongestDelayMs = 10 * 60 * 1000;
constexpr std::int64_t kLongestLifetimeSeconds = 365LL * 24 * 3600;

bool ReadNumber(const rapidjson::Value& value, std::int64_t lowest, std::int64_t highest, std::int64_t& target) {
    if (!value.IsInt64()) return false;
    const std::int64_t number = value.GetInt64();
    if (number < lowest || number > highest) return false;
    target = number;
    return true;
}

bool ReadPath(const rapidjson::Value& value, const std::filesystem::path& base, std::filesystem::path& target) {
    if (!value.IsString() || value.GetStringLength() == 0) return false;
    const std::filesystem::path path = std::filesystem::path(
        std::u8string(reinterpret_cast<const char8_t*>(value.GetString()), value.GetStringLength()));
    target = path.is_absolute() ? path : base / path;
    return true;
}

}  // namespace

bool LoadSettings(const std::filesystem::path& libraryFolder, Settings& settings) {
    settings = Settings{};
    const std::u16string localData = platform::KnownFolderPath(platform::kKnownFolderLocalAppData);
    if (!localData.empty()) settings.stateFolder = std::filesystem::path(localData) / kDefaultStateFolderName;
    bool profileGiven = false;

    rapidjson::Document document;
    const FileRead read = ReadJsonObject(libraryFolder / kSettingsFileName, document);
    if (read == FileRead::kUnreadable) return false;
    if (read == FileRead::kRead) {
        for (const auto& member : document.GetObject()) {
            const std::string name(member.name.GetString(), member.name.GetStringLength());
            const rapidjson::Value& value = member.value;
            bool valid = true;
            if (name.rfind('_', 0) == 0) {
                continue;  // a note
            } else if (name == "state_folder") {
                valid = ReadPath(value, libraryFolder, settings.stateFolder);
            } else if (name == "profile") {
                valid = profileGiven = ReadPath(value, libraryFolder, settings.profileFile);
            } else if (name == "sign_in_delay_ms") {
                valid = ReadNumber(value, 0, kLongestDelayMs, settings.signInDelayMs);
            } else if (name == "sign_out_delay_ms") {
                valid = ReadNumber(value, 0, kLongestDelayMs, settings.signOutDelayMs);
            } else if (name == "token_delay_ms") {
                valid = ReadNumber(value, 0, kLongestDelayMs, settings.tokenDelayMs);
            } else if (name == "token_lifetime_s") {
                valid = ReadNumber(value, 1, kLongestLifetimeSeconds, settings.tokenLifetimeSeconds);
            } else {
                valid = false;
            }
            if (!valid) return false;
        }
    }
    if (settings.stateFolder.empty()) return false;
    if (!profileGiven) settings.profileFile = settings.stateFolder / kProfileFileName;
    return true;
}

}  // namespace standin
