/*
 * Both directions mirror each other: bytes that reading escapes as lone surrogates are turned back
 * on writing.
 */
#include "platform/posix/NativePath.h"

#include "platform/UnicodeCodec.h"

namespace platform {

std::string ToNativePath(const std::u16string& path) { return EncodeUtf8(path, LoneSurrogate::UnescapeBytes); }

std::u16string FromNativePath(const std::string& name) { return DecodeUtf8(name, IllFormedUtf8::EscapeBytes); }

}  // namespace platform
