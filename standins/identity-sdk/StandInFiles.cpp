#include "StandInFiles.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <atomic>
#include <fstream>
#include <system_error>

#include "platform/Process.h"

namespace standin {

FileRead ReadSmallFile(const std::filesystem::path& path, std::string& content) {
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (status.type() == std::filesystem::file_type::not_found) return FileRead::kMissing;
    if (error || status.type() != std::filesystem::file_type::regular) return FileRead::kUnreadable;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error || size > kLargestFile) return FileRead::kUnreadable;
    std::ifstream in(path, std::ios::binary);
    if (!in) return FileRead::kUnreadable;
    content.assign(static_cast<std::size_t>(size), '\0');
    in.read(content.data(), static_cast<std::streamsize>(size));
    content.resize(static_cast<std::size_t>(in.gcount()));
    return in.bad() ? FileRead::kUnreadable : FileRead::kRead;
}

FileRead ReadJsonObject(const std::filesystem::path& path, rapidjson::Document& document) {
    std::string content;
    const FileRead read = ReadSmallFile(path, content);
    if (read != FileRead::kRead) return read;
    document.Parse(content.c_str(), content.size());
    return !document.HasParseError() && document.IsObject() ? FileRead::kRead : FileRead::kUnreadable;
}

bool ReplaceFile(const std::filesystem::path& path, const std::string& content) {
    static std::atomic<unsigned> counter{0};
    std::filesystem::path temporary = path;
    temporary += ".new-" + std::to_string(platform::CurrentProcessId()) + "-" + std::to_string(counter++);
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        out.flush();
        if (!out) {
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            return false;
        }
    }
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    if (!error) return true;
    std::filesystem::remove(temporary, error);
    return false;
}

std::string JsonText(const rapidjson::Value& value) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    value.Accept(writer);
    return std::string(buffer.GetString(), buffer.GetSize());
}

}  // namespace standin
