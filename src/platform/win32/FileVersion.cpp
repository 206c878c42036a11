/*
 * Reads a file's version from its version resource as one number that sorts in version order; 0
 * stands for a failure at any step.
 */
#include "platform/FileVersion.h"

#include <windows.h>

#include <vector>

#include "platform/win32/WideCast.h"

namespace platform {

std::uint64_t ReadFileVersion(const std::u16string& path) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(AsWide(path), &ignored);
    if (size == 0) return 0;
    std::vector<std::uint8_t> buffer(size, 0);
    if (!GetFileVersionInfoW(AsWide(path), 0, size, buffer.data())) return 0;
    void* block = nullptr;
    UINT length = 0;
    // The backslash asks for the root block. The pointer returned leads into buffer, which must
    // therefore outlive it.
    if (!VerQueryValueW(buffer.data(), L"\\", &block, &length) || length == 0 || !block) return 0;
    const auto* info = static_cast<const VS_FIXEDFILEINFO*>(block);
    if (info->dwSignature != 0xFEEF04BD) return 0;
    return (static_cast<std::uint64_t>(info->dwFileVersionMS) << 32) | info->dwFileVersionLS;
}

// The resource is part of the image, which its signature covers.
std::uint64_t ReadEmbeddedFileVersion(const std::u16string& path) { return ReadFileVersion(path); }

}  // namespace platform
