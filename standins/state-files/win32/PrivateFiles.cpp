/*
 * Does the state-file work with Win32 calls: making folders and files, appending, moving and
 * looking up a process id. UserOnlyAccess supplies the access list for what is newly created here,
 * and it must stay alive until the creating call returns, since Attributes() points into it. A
 * file is written and flushed under one name and then moved to another, with write-through on the
 * move. Failures come back as return values, with GetLastError read straight after the call it
 * explains.
 */
#include "PrivateFiles.h"

#include <windows.h>

#include "UserOnlyAccess.h"
#include "platform/Clock.h"

namespace standin {

namespace {

bool IsFolderPath(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

bool EnsurePrivateFolder(const std::filesystem::path& folder) {
    // Inheritable, so files and folders later made inside get the same access list.
    UserOnlyAccess access(true);
    if (!access.Attributes()) return false;
    std::filesystem::path path;
    for (const auto& element : folder) {
        path /= element;
        // Drive and root ("C:", "\") exist; only folders below them are made.
        if (!path.has_relative_path() || IsFolderPath(path.wstring())) continue;
        // Another process may make the folder between the check above and this call, so finding it
        // there is no failure.
        if (!CreateDirectoryW(path.wstring().c_str(), access.Attributes()) && GetLastError() != ERROR_ALREADY_EXISTS)
            return false;
    }
    // Catches a file that stands where the last folder should be.
    return IsFolderPath(folder.wstring());
}

bool CreatePrivateFile(const std::filesystem::path& path, std::string_view bytes) {
    UserOnlyAccess access;
    if (!access.Attributes()) return false;
    // CREATE_NEW fails on an existing name, so the deletion below can only hit a file made here.
    // Share mode 0 keeps others from opening it until it is closed.
    HANDLE file = CreateFileW(path.wstring().c_str(), GENERIC_WRITE, 0, access.Attributes(), CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    // A short write counts as failure, so a partly written file is deleted rather than left
    // behind.
    bool whole = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                 written == bytes.size() && FlushFileBuffers(file);
    whole = CloseHandle(file) && whole;
    if (!whole) DeleteFileW(path.wstring().c_str());
    return whole;
}

bool IsPrivateFile(const std::filesystem::path& path) {
    const DWORD attributes = GetFileAttributesW(path.wstring().c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           !(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));
}

bool AppendToPrivateFile(const std::filesystem::path& path, const std::string& text) {
    UserOnlyAccess access;
    // The link itself is opened, never what it names, and then refused.
    HANDLE file =
        CreateFileW(path.wstring().c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    access.Attributes(), OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION facts{};
    DWORD written = 0;
    // The checks run left to right on the open handle, so nothing is written to a link or a
    // folder.
    bool whole = GetFileInformationByHandle(file, &facts) &&
                 !(facts.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) &&
                 WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
                 written == text.size();
    whole = CloseHandle(file) && whole;
    return whole;
}

bool MoveOver(const std::filesystem::path& from, const std::filesystem::path& to) {
    // A reader in another process that has the target open makes the move fail for that moment.
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (MoveFileExW(from.wstring().c_str(), to.wstring().c_str(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return true;
        const DWORD reason = GetLastError();
        // Only these two errors can pass by waiting; any other ends the attempts at once.
        if (reason != ERROR_ACCESS_DENIED && reason != ERROR_SHARING_VIOLATION) return false;
        // Twenty attempts with 10 ms after each give a reader about 200 ms to let go of the
        // target.
        platform::SleepMilliseconds(10);
    }
    return false;
}

PlaceResult MoveIntoPlaceUnlessExists(const std::filesystem::path& from, const std::filesystem::path& to) {
    // Without MOVEFILE_REPLACE_EXISTING an existing target is never replaced.
    if (MoveFileExW(from.wstring().c_str(), to.wstring().c_str(), MOVEFILE_WRITE_THROUGH)) return PlaceResult::kPlaced;
    // Read before DeleteFileW, which may replace the last error. The source is removed on failure
    // too, so a caller can't try again with it.
    const DWORD reason = GetLastError();
    DeleteFileW(from.wstring().c_str());
    return reason == ERROR_ALREADY_EXISTS || reason == ERROR_FILE_EXISTS ? PlaceResult::kTargetExists
                                                                         : PlaceResult::kFailed;
}

bool IsProcessRunning(std::uint32_t processId) {
    if (processId == 0) return false;
    HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
    // Access denied means that the process exists but may not be opened; other errors count as not
    // running.
    if (!process) return GetLastError() == ERROR_ACCESS_DENIED;
    // A process handle becomes signalled on exit, so a zero wait that times out means it still
    // runs. Opening alone proves little, as an ended process can be opened while someone holds a
    // handle to it.
    const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return running;
}

}  // namespace standin
