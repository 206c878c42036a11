#pragma once

#include <cstdint>

#include "boundary/MessageRequest.h"

namespace tev {

// The two identity messages, registered as context-first callbacks whose context is the
// handler. Each answers a copy of the request as the back end completes it: the identity SDK
// when the request has "idsdk", else the SSO services library. Every exception and processor
// fault becomes 7 with an ERROR line, after the back end's clean-up has run.

// "GetUserID": who is signed in and, with "access_token", a token. On the SSO path an answer
// without a user, or without the token asked for, is completed from the login cache, and is
// then answered with 0.
std::int32_t HandleGetUserID(void* handler, MessageRequest& request);

// "Login": a sign-in, or a sign-out with "logged_in" false, then the answer of "GetUserID"
// (never from the cache); on the identity SDK path "_cancel" ends the sign-in waits instead.
std::int32_t HandleLogin(void* handler, MessageRequest& request);

}  // namespace tev
