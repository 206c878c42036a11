#pragma once

#include <rapidjson/document.h>

#include <string_view>

namespace standin {

// Nothing the stand-in reads nests more than a few levels; deeper text is refused, since
// walking, copying or writing a document recurses.
constexpr unsigned kDeepestJson = 64;

// Parses the text as one JSON object. The reader keeps its own stack (it never recurses, however
// deep the text), gives up as soon as nesting passes kDeepestJson, and passes over a UTF-8 byte
// order mark only when it is whole. False, with the document null, for anything else.
bool ParseJsonObject(std::string_view text, rapidjson::Document& document);

}  // namespace standin
