/*
 * Carries one message from text to text: ProcessMessage parses the data, CallHandler looks the
 * name up and runs its callable on the request, and WriteAnswer turns the request's output into
 * the answer. Initialize and Finalize do nothing here, leaving derived classes to override them.
 */
#include "boundary/LibraryMessageHandler.h"

#include <utility>

namespace tev {

const char kReturnCodeMember[] = "_returnCode";

std::string WriteAnswer(JsonValue& output, std::int32_t returnCode) {
    output[TextValue(kReturnCodeMember)] = JsonValue(static_cast<double>(returnCode));
    return output.ToString().Text();
}

std::int32_t LibraryMessageHandler::Initialize(const char*) { return 0; }

std::int32_t LibraryMessageHandler::Finalize() { return 0; }

bool LibraryMessageHandler::ProcessMessage(const std::string& name, const std::string& data, std::string& answer) {
    MessageRequest request;
    request.name = name;
    request.input.Parse(TextValue(data));
    std::int32_t returnCode = -1;
    const bool found = CallHandler(name, request, returnCode);
    // An unknown name is answered too, with "_returnCode" 2, while the false result tells the
    // caller that nothing ran.
    answer = WriteAnswer(request.output, returnCode);
    return found;
}

bool LibraryMessageHandler::CallHandler(const std::string& name, MessageRequest& request, std::int32_t& returnCode) {
    auto found = handlers_.find(name);
    if (found == handlers_.end()) {
        returnCode = kNoHandler;
        return false;
    }
    returnCode = found->second(request);
    return true;
}

void LibraryMessageHandler::RegisterHandler(const std::string& name, MessageCallable callable) {
    if (!callable.HasTarget()) {
        handlers_.erase(name);
        return;
    }
    handlers_[name] = std::move(callable);
}

}  // namespace tev
