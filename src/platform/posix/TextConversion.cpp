#include "platform/TextConversion.h"

#include "platform/UnicodeCodec.h"

namespace platform {

// The system has no converter to offer, so the text is converted by the Unicode rules alone.
std::string ConvertUtf16ToUtf8(const std::u16string& wide) { return EncodeUtf8(wide, LoneSurrogate::Replace); }

std::u16string ConvertUtf8ToUtf16(const std::string& narrow) { return DecodeUtf8(narrow, IllFormedUtf8::Replace); }

}  // namespace platform
