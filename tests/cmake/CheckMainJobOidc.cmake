# Runs the main job's OpenID Connect form (scripts/main-job.sh --oidc) against the built
# programs and checks that it signs in with the provider, that a second process sees the
# sign-in, that the sign-out leaves nobody, and that no token is shown in full.
set(command bash ${SCRIPT} ${BIN})
if(WINDOWS)
  list(APPEND command --windows)
endif()
list(APPEND command --oidc)
execute_process(COMMAND ${command} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)

string(REPEAT "[A-Za-z0-9_-]" 40 token_run)
if(out MATCHES "${token_run}" OR err MATCHES "${token_run}")
  message(FATAL_ERROR "the output shows something like a token in full (40 or more Base64url characters in a row)")
endif()
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the main job's OpenID Connect form ended with ${status}\nstdout: ${out}\nstderr: ${err}")
endif()

foreach(expected IN ITEMS
    "=== Step 1: identity SDK: sign in with the OpenID Connect provider"
    "\"user_id\": \"grace\""
    "\"access_token\": \"<token of "
    "=== Step 2: another process sees the sign-in"
    "=== Step 3: sign out, and the provider revokes the tokens"
    "INFO sign-in: grace signed in with http://127.0.0.1:"
    "INFO sign-out: the provider was asked to revoke the sign-in's tokens")
  string(FIND "${out}" "${expected}" found)
  if(found EQUAL -1)
    message(FATAL_ERROR "the OpenID Connect form does not show [${expected}]:\n${out}")
  endif()
endforeach()
string(FIND "${out}" "=== Step 3:" signout)
string(SUBSTRING "${out}" ${signout} -1 after)
string(FIND "${after}" "\"user_id\"" user)
if(NOT user EQUAL -1)
  message(FATAL_ERROR "a user is still signed in after the sign-out:\n${after}")
endif()
