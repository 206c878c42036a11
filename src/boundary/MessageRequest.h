#pragma once

#include <string>

#include "json/JsonValue.h"

namespace tev {

// What a message handler receives: it reads input and builds output, the future answer.
struct MessageRequest {
    std::string name;
    JsonValue input;
    JsonValue output;
};

}  // namespace tev
