#pragma once

#include <cstdint>
#include <string>

#include "TevSDKIdentityWrapper.h"
#include "json/JsonValue.h"
#include "platform/HeldFile.h"
#include "platform/Module.h"
#include "platform/RecursiveMutex.h"

namespace tev {

// The base name a sibling SDK library's exports carry after their underscore: the file name
// without folder and extension, less a leading "lib" (libfoo.so and foo.dll both give foo).
std::string SdkLibraryBaseName(const std::u16string& libraryFileName);

// The client side of the SDK's export convention (Initialize_<Base>, InitializeEx_<Base>,
// Finalize_<Base>, ProcessMessage_<Base>, FreeMessage_<Base>) for one library file name:
// chooses the folder to load it from, loads and initialises it once (preferring a newer,
// trusted copy in the SDK's shared bin folder) and sends it JSON messages.
class LibraryMessageSender {
public:
    explicit LibraryMessageSender(const std::u16string& libraryFileName);
    virtual ~LibraryMessageSender();
    LibraryMessageSender(const LibraryMessageSender&) = delete;
    LibraryMessageSender& operator=(const LibraryMessageSender&) = delete;

    // The folder that holds the newest copy of the library (at equal versions the per-process
    // SDK folder, then this library's folder, then the host's); this library's folder when
    // there is no copy anywhere.
    std::u16string FindLibraryDirectory() const;

    // Loads the library if needed and sends it the message. The answer's "_returnCode", 2 for
    // an answer without a numeric one, 8 without a ProcessMessage entry point, else the load's
    // failure: the library's non-zero initialisation result, or 1. The results 1, 8 and 12 of
    // an initialisation are final: the library is not tried again.
    virtual std::uint32_t Send(const std::string& message, const JsonValue& request, JsonValue& response);

    // The folder the library is loaded from; empty when it is not loaded.
    std::u16string LoadedFrom() const;

private:
    using InitializeFunction = std::int32_t(TEVSDK_CALL*)();
    using InitializeExFunction = std::int32_t(TEVSDK_CALL*)(const char*);
    using FinalizeFunction = std::int32_t(TEVSDK_CALL*)();
    using ProcessMessageFunction = char*(TEVSDK_CALL*)(const char*, const char*);
    using FreeMessageFunction = void(TEVSDK_CALL*)(char*);

    bool IsLoaded() const { return processMessage_ != nullptr; }
    std::int32_t EnsureLoaded();
    bool LoadFromDirectory(const std::u16string& folder);
    // Loads the file (the held one when given) and initialises it; true when it has a
    // ProcessMessage entry point.
    bool LoadFile(const std::u16string& file, platform::HeldFile* held);
    bool CallProcessMessage(const std::string& message, const std::string& request, std::string& answer);
    void Unload();
    // Finalizes (when owed) and frees whatever module is held, loaded or not.
    void ReleaseModule();

    std::string initializeName_;
    std::string initializeExName_;
    std::string finalizeName_;
    std::string processMessageName_;
    std::string freeMessageName_;
    std::string initText_;
    std::u16string libraryFileName_;
    std::u16string loadedFrom_;
    platform::ModuleHandle module_ = nullptr;
    bool initialized_ = false;
    InitializeFunction initialize_ = nullptr;
    InitializeExFunction initializeEx_ = nullptr;
    FinalizeFunction finalize_ = nullptr;
    ProcessMessageFunction processMessage_ = nullptr;
    FreeMessageFunction freeMessage_ = nullptr;
    mutable platform::RecursiveMutex mutex_;
    std::int32_t lastInitResult_ = 0;
};

}  // namespace tev
