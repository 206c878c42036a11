/*
 * Makes a file of a given length that takes up almost no disk space, returning an empty string or
 * the failure with its Windows error number.
 */
#include "support/SparseFile.h"

#include <windows.h>
#include <winioctl.h>

namespace testing_support {

namespace {

// Has to be called straight after the failing call, because a later one may change the last error.
std::string Failure(const char* what) { return std::string(what) + " (error " + std::to_string(GetLastError()) + ")"; }

}  // namespace

std::string MakeSparseFile(const std::filesystem::path& path, std::uint64_t size) {
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return Failure("cannot create the file");
    std::string failure;
    DWORD returned = 0;
    LARGE_INTEGER end{};
    end.QuadPart = static_cast<LONGLONG>(size);
    // Without the sparse mark, extending the file would reserve its whole size on disk.
    if (!DeviceIoControl(file, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &returned, nullptr))
        failure = Failure("the file system cannot mark the file sparse");
    else if (!SetFilePointerEx(file, end, nullptr, FILE_BEGIN) || !SetEndOfFile(file))
        failure = Failure("cannot extend the file");
    // The file was opened without sharing, so it must be closed before DeleteFileW can remove it.
    CloseHandle(file);
    // A failed attempt leaves no partly made file behind.
    if (!failure.empty()) DeleteFileW(path.c_str());
    return failure;
}

}  // namespace testing_support
