#pragma once

namespace Quandrel::WebServices {

// Handed to the SSO services library, which has data signed through it (RSA PKCS#1 v1.5 over
// SHA-1 with the built-in private key, big-endian). Returns the signature length, or -1 for
// null data, a negative length or capacity, or a failed signing (the reason stays in the
// cryptor's last-error text). The context is not used. Never throws.
int SignDataCallback(const char* data, int length, char* signature, int capacity, void* context);

}  // namespace Quandrel::WebServices
