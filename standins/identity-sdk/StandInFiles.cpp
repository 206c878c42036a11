#include "StandInFiles.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <fstream>
#include <system_error>

#include "JsonReading.h"
#include "StateFiles.h"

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
    return ParseJsonObject(content, document) ? FileRead::kRead : FileRead::kUnreadable;
}

bool ReplaceFile(const std::filesystem::path& path, const std::string& content) {
    return ReplaceFileAtomically(path, content);
}

std::string JsonText(const rapidjson::Value& value) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    value.Accept(writer);
    return std::string(buffer.GetString(), buffer.GetSize());
}

}  // namespace standin
