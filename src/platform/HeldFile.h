#pragma once

#include <string>

#include "platform/File.h"

namespace platform {

// A file held open from its checks through its load, so that what was checked is what is
// loaded: no other file can take its place meanwhile. On Windows the file is opened sharing
// reading only, so nobody can write, rename or delete it while it is held; elsewhere a name
// can be given to another file at any moment, so every use goes through the open file.
class HeldFile {
public:
    // Holds an existing regular file; IsHeld tells whether that worked. Opening never waits: a
    // named pipe or a device is refused, never read.
    explicit HeldFile(const std::u16string& path);
    ~HeldFile();
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

    bool IsHeld() const { return file_ != kNoFile; }
    // The path it was asked to hold.
    const std::u16string& Path() const { return path_; }
    // A path that reaches the held file and nothing else while it is held: on Windows the path
    // itself, elsewhere /proc/self/fd/N of the open file.
    const std::u16string& HeldPath() const { return heldPath_; }
    // Why the file is not held (it cannot be opened, or is no regular file); empty while held.
    const std::string& Failure() const { return failure_; }
    // Whether anyone but the system's administrator and the current user could change the held
    // file's bytes while it is held: on Windows nobody can, since the hold lets no writer in;
    // elsewhere its owner can, and so can whoever its mode lets write. True when nothing is held.
    bool OthersMayChange() const;
    // Hands the open file to the caller, who closes it; the object then holds nothing.
    NativeFile Release();

private:
    std::u16string path_;
    std::u16string heldPath_;
    std::string failure_;
    NativeFile file_ = kNoFile;
};

}  // namespace platform
