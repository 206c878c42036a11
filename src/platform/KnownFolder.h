#pragma once

#include <cstdint>
#include <string>

namespace platform {

// A shell known-folder identifier, laid out as a Windows GUID.
struct KnownFolderId {
    std::uint32_t data1;
    std::uint16_t data2;
    std::uint16_t data3;
    std::uint8_t data4[8];
};

inline constexpr KnownFolderId kKnownFolderLocalAppData{
    0xF1B32785, 0x6FBA, 0x4FCF, {0x9D, 0x55, 0x7B, 0x8E, 0x7F, 0x15, 0x70, 0x91}};
inline constexpr KnownFolderId kKnownFolderRoamingAppData{
    0x3EB685DB, 0x65F9, 0x4CF6, {0xA0, 0x3A, 0xE3, 0xEF, 0x65, 0x72, 0x9F, 0x3D}};
inline constexpr KnownFolderId kKnownFolderProgramData{
    0x62AB5D82, 0xFDC1, 0x4DC3, {0xA9, 0xDD, 0x07, 0x0D, 0x1D, 0x49, 0x5D, 0x97}};
inline constexpr KnownFolderId kKnownFolderProgramFilesCommon{
    0xF7F1ED05, 0x9F6D, 0x47A2, {0xAA, 0xAE, 0x29, 0xD3, 0x17, 0xC6, 0xF0, 0x66}};

// The folder's path; empty when the platform has none for the identifier. Off Windows the
// four identifiers above map to the XDG base directories.
std::u16string KnownFolderPath(const KnownFolderId& id);

}  // namespace platform
