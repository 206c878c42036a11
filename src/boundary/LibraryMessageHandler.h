#pragma once

#include <map>
#include <string>

#include "boundary/ILibraryExports.h"
#include "boundary/MessageRequest.h"
#include "util/Callable.h"

namespace tev {

using MessageCallable = Callable<MessageRequest>;

extern const char kReturnCodeMember[];

// Keeps the table from message name to handler, runs the handler on the parsed message and
// writes the answer with its "_returnCode".
class LibraryMessageHandler : public ILibraryExports {
public:
    static constexpr std::int32_t kNoHandler = 2;

    std::int32_t Initialize(const char* configuration) override;
    std::int32_t Finalize() override;
    bool ProcessMessage(const std::string& name, const std::string& data, std::string& answer) override;
    ~LibraryMessageHandler() override = default;
    virtual bool CallHandler(const std::string& name, MessageRequest& request, std::int32_t& returnCode);

    // A Callable without target removes the name. Only safe before messages flow: the
    // table is read without a lock.
    void RegisterHandler(const std::string& name, MessageCallable callable);

private:
    std::map<std::string, MessageCallable> handlers_;
};

// The answer text of an output once its return code is stored in it.
std::string WriteAnswer(JsonValue& output, std::int32_t returnCode);

}  // namespace tev
