# Runs the main job's steps (scripts/main-job.sh) against the built programs and checks that
# each step shows what it should, and that no token is shown in full.
set(command bash ${SCRIPT} ${BIN})
if(WINDOWS)
  list(APPEND command --windows)
endif()
execute_process(COMMAND ${command} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)

# Checked first, since the other checks show the output when they fail.
# Tokens are Base64url, 43 characters and more; no word of the output is 40 characters long.
string(REPEAT "[A-Za-z0-9_-]" 40 token_run)
if(out MATCHES "${token_run}" OR err MATCHES "${token_run}")
  message(FATAL_ERROR "the output shows something like a token in full (40 or more Base64url characters in a row)")
endif()

if(NOT status EQUAL 0)
  message(FATAL_ERROR "the main job ended with ${status}\nstdout: ${out}\nstderr: ${err}")
endif()

# The output of step N, up to the next step.
function(step_output number variable)
  string(FIND "${out}" "=== Step ${number}:" begin)
  if(begin EQUAL -1)
    message(FATAL_ERROR "no step ${number}:\n${out}")
  endif()
  string(SUBSTRING "${out}" ${begin} -1 rest)
  math(EXPR next "${number} + 1")
  string(FIND "${rest}" "=== Step ${next}:" end)
  string(SUBSTRING "${rest}" 0 ${end} text)
  set(${variable} "${text}" PARENT_SCOPE)
endfunction()

function(expect_in text what)
  foreach(expected IN LISTS ARGN)
    string(FIND "${text}" "${expected}" found)
    if(found EQUAL -1)
      message(FATAL_ERROR "${what} does not show [${expected}]:\n${text}")
    endif()
  endforeach()
endfunction()

set(token_shown "\"access_token\": \"<token of ")
step_output(1 identity)
expect_in("${identity}" "the identity SDK step" "> Login {\"idsdk\": true" "\"provider_name\": \"Identity\""
  "\"user_id\": \"grace@example.com\"" "${token_shown}")
step_output(2 sso)
expect_in("${sso}" "the SSO services step" "> Login {}" "\"provider_name\": \"Hx\"" "\"user_id\": \"ada@example.com\""
  "${token_shown}")
step_output(3 cache)
expect_in("${cache}" "the offline step" "ERROR Failed to WebServicesManager::GetOAuth2AccessToken"
  "DEBUG Reading user info from cache" "\"user_id\": \"ada@example.com\"" "${token_shown}")
step_output(4 signout)
string(REPLACE "{\n    \"_returnCode\": 0\n}" "<nobody>" answers "${signout}")
string(REGEX MATCHALL "<nobody>" nobody "${answers}")
list(LENGTH nobody count)
if(NOT count EQUAL 3)
  message(FATAL_ERROR "the sign-out step does not end with nobody signed in on both back ends:\n${signout}")
endif()
string(FIND "${signout}" "user_id" user)
if(NOT user EQUAL -1)
  message(FATAL_ERROR "a user is still signed in after the sign-out:\n${signout}")
endif()

