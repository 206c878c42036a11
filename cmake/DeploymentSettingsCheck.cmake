# Checks a deployment settings folder (config/README.md): every setting the library and the
# stand-in SSO services library need is there, is a text of its form, and the keys fit together
# (each private key parses with openssl, the public key is the private key's, the enciphered
# AES key and IV decipher to 32 and 16 bytes, the stand-in holds the same ones). No value is
# ever shown: a problem names the file and the setting.
#
# As a module: tev_check_deployment_settings(<settings dir> <stand-in settings dir>
#   <openssl program> <scratch dir> <result variable>) sets the result to the problems, one
# line each, or to "" when there are none.
# As a script: cmake -DSETTINGS_DIR=... [-DSTANDIN_SETTINGS_DIR=...] [-DWORK=...]
#   -P DeploymentSettingsCheck.cmake fails with the problems.
cmake_minimum_required(VERSION 3.25)
include_guard(GLOBAL)

# file|setting|form|what it is, for each setting the library embeds ("piece" settings are
# joined into the key their group names).
set(TEV_LIBRARY_SETTINGS
  "code-signing.json|allowed_signer_name|signer|the signer whose code signatures are accepted"
  "identity-sdk.json|identity_sdk_client_id_1|client-id|the identity SDK client identifier registered with the flag 0"
  "identity-sdk.json|identity_sdk_client_id_2|client-id|the identity SDK client identifier registered with the flag 1"
  "keys.json|rsa_private_key_1|piece|the first piece of the private key"
  "keys.json|rsa_private_key_2|piece|the second piece of the private key"
  "keys.json|rsa_private_key_3|piece|the third piece of the private key"
  "keys.json|rsa_public_key|public-key|the public key of the private key"
  "keys.json|aes_key_encrypted|cipher|the AES-256 key enciphered with the public key"
  "keys.json|aes_iv_encrypted|cipher|the AES IV enciphered with the public key")
foreach(server 0 1)
  foreach(role consumer_key consumer_secret oauth2_consumer_key oauth2_consumer_secret)
    list(APPEND TEV_LIBRARY_SETTINGS
      "sso-credentials.json|sso_server${server}_${role}|credential|a consumer credential of the SSO server ${server}")
  endforeach()
endforeach()
set(TEV_STANDIN_SETTINGS
  "standin-keys.json|rsa_private_key_1|piece|the first piece of the stand-in's private key"
  "standin-keys.json|rsa_private_key_2|piece|the second piece of the stand-in's private key"
  "standin-keys.json|rsa_private_key_3|piece|the third piece of the stand-in's private key"
  "standin-keys.json|rsa_public_key|public-key|a copy of keys.json's public key"
  "standin-keys.json|aes_key_encrypted|cipher|keys.json's AES key enciphered with the stand-in's public key"
  "standin-keys.json|aes_iv_encrypted|cipher|keys.json's AES IV enciphered with the stand-in's public key")
foreach(server 0 1)
  foreach(role consumer_key consumer_secret oauth2_consumer_key oauth2_consumer_secret)
    list(APPEND TEV_STANDIN_SETTINGS
      "standin-keys.json|server${server}_${role}|line|the credential sso_server${server}_${role} as the stand-in expects it deciphered")
  endforeach()
endforeach()

# Control characters, for the forms that must be one line of text.
set(tev_control_characters "")
foreach(code RANGE 1 31)
  string(ASCII ${code} character)
  string(APPEND tev_control_characters "${character}")
endforeach()
string(ASCII 127 character)
string(APPEND tev_control_characters "${character}")

# The problem with VALUE as a text of FORM, or "" when it has that form.
function(tev_setting_form_problem form value out)
  set(problem "")
  string(LENGTH "${value}" length)
  if(value MATCHES "[${tev_control_characters}]")
    set(problem "holds a control character or a line break")
  elseif(form STREQUAL "signer")
    if(value MATCHES "^ |  | $")
      set(problem "is not a signer name: it starts or ends with a space, or has two in a row")
    endif()
  elseif(form STREQUAL "client-id")
    if(NOT value MATCHES "^[!-~]+$")
      set(problem "is not a client identifier: visible ASCII characters only, no spaces")
    endif()
  elseif(form STREQUAL "credential" OR form STREQUAL "cipher")
    # 128 bytes (an RSA-1024 cipher text) are 172 characters of Base64, the last a single "=".
    if(NOT length EQUAL 172 OR NOT value MATCHES "^[A-Za-z0-9+/]+[AEIMQUYcgkosw048]=$")
      set(problem "is not 172 characters of Base64 (128 bytes)")
    endif()
  elseif(form STREQUAL "public-key")
    if(NOT value MATCHES "^-----BEGIN RSA PUBLIC KEY-----[A-Za-z0-9+/=]+-----END RSA PUBLIC KEY-----$")
      set(problem "is not an RSA public key in PKCS#1 PEM on one line")
    endif()
  endif()
  set(${out} "${problem}" PARENT_SCOPE)
endfunction()

# One-line PEM TEXT written as openssl reads it: header, body in lines of 64, footer.
function(tev_write_pem text file)
  string(REGEX MATCH "^(-----BEGIN [A-Z ]+-----)(.*)(-----END [A-Z ]+-----)$" armoured "${text}")
  set(body "${CMAKE_MATCH_2}")
  set(lines "${CMAKE_MATCH_1}\n")
  string(LENGTH "${body}" length)
  set(offset 0)
  while(offset LESS length)
    string(SUBSTRING "${body}" ${offset} 64 line)
    string(APPEND lines "${line}\n")
    math(EXPR offset "${offset} + 64")
  endwhile()
  string(APPEND lines "${CMAKE_MATCH_3}\n")
  file(WRITE "${file}" "${lines}")
endfunction()

# The modulus (hex) of the RSA key in FILE (private, or with PUBLIC a PKCS#1 public key), or ""
# when openssl cannot read it as such.
function(tev_key_modulus openssl file kind out)
  set(options -in "${file}" -noout -modulus)
  if(kind STREQUAL "public")
    list(APPEND options -RSAPublicKey_in)
  else()
    list(APPEND options -check)
  endif()
  execute_process(COMMAND "${openssl}" rsa ${options}
    OUTPUT_VARIABLE output ERROR_QUIET RESULT_VARIABLE status)
  set(modulus "")
  if(status EQUAL 0 AND output MATCHES "Modulus=([0-9A-F]+)")
    set(modulus "${CMAKE_MATCH_1}")
    if(kind STREQUAL "private" AND NOT output MATCHES "RSA key ok")
      set(modulus "")
    endif()
  endif()
  set(${out} "${modulus}" PARENT_SCOPE)
endfunction()

# Deciphers the Base64 CIPHER with the private key in KEY_FILE; sets LENGTH_OUT to the clear
# text's length and DIGEST_OUT to its SHA-256 (both "" when it does not decipher). The clear
# text itself stays inside the pipes.
function(tev_decipher_measure openssl key_file cipher work length_out digest_out)
  file(WRITE "${work}/cipher.b64" "${cipher}")
  execute_process(COMMAND "${openssl}" base64 -d -A -in "${work}/cipher.b64"
    COMMAND "${openssl}" pkeyutl -decrypt -inkey "${key_file}"
    COMMAND "${openssl}" dgst -sha256 -r
    OUTPUT_VARIABLE digest ERROR_QUIET RESULTS_VARIABLE statuses)
  set(length "")
  if(statuses STREQUAL "0;0;0" AND digest MATCHES "^([0-9a-f]+) ")
    set(digest "${CMAKE_MATCH_1}")
    execute_process(COMMAND "${openssl}" base64 -d -A -in "${work}/cipher.b64"
      COMMAND "${openssl}" pkeyutl -decrypt -inkey "${key_file}"
      COMMAND wc -c
      OUTPUT_VARIABLE length OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  else()
    set(digest "")
  endif()
  file(REMOVE "${work}/cipher.b64")
  set(${length_out} "${length}" PARENT_SCOPE)
  set(${digest_out} "${digest}" PARENT_SCOPE)
endfunction()

# Checks one folder against TABLE (a list variable's name). PREFIX names the group in
# results: <prefix>_<setting> holds each value that has its form; <prefix>_private_key_file the
# private key written for openssl, <prefix>_modulus its modulus. Appends to PROBLEMS_VAR.
function(tev_check_settings_folder folder table openssl work prefix problems_var)
  set(problems "${${problems_var}}")
  set(files "")
  foreach(entry IN LISTS ${table})
    string(REPLACE "|" ";" fields "${entry}")
    list(GET fields 0 file)
    list(APPEND files ${file})
  endforeach()
  list(REMOVE_DUPLICATES files)

  # Each file's text, or why there is none.
  foreach(file IN LISTS files)
    set(path "${folder}/${file}")
    set(names "")
    foreach(entry IN LISTS ${table})
      string(REPLACE "|" ";" fields "${entry}")
      list(GET fields 0 entry_file)
      list(GET fields 1 name)
      if(entry_file STREQUAL file)
        list(APPEND names ${name})
      endif()
    endforeach()
    list(JOIN names ", " names)
    set(json_${file} "")
    if(NOT EXISTS "${path}" OR IS_DIRECTORY "${path}")
      string(APPEND problems "  ${path}: missing; it holds ${names}\n")
      continue()
    endif()
    file(READ "${path}" text)
    if(text MATCHES "^[ \t\r\n]*$")
      string(APPEND problems "  ${path}: empty; it holds ${names}\n")
      continue()
    endif()
    string(JSON type ERROR_VARIABLE error TYPE "${text}")
    if(error OR NOT type STREQUAL "OBJECT")
      set(where "")
      if(error MATCHES "Line [0-9]+, Column [0-9]+")
        set(where " (${CMAKE_MATCH_0})")
      endif()
      string(APPEND problems "  ${path}: not a JSON object${where}; it holds ${names}\n")
      continue()
    endif()
    set(json_${file} "${text}")
  endforeach()

  # Each setting's value, checked for its form.
  foreach(entry IN LISTS ${table})
    string(REPLACE "|" ";" fields "${entry}")
    list(GET fields 0 file)
    list(GET fields 1 name)
    list(GET fields 2 form)
    list(GET fields 3 description)
    set(${prefix}_${name} "")
    if(json_${file} STREQUAL "")
      continue()
    endif()
    set(path "${folder}/${file}")
    string(JSON type ERROR_VARIABLE error TYPE "${json_${file}}" "${name}")
    if(error)
      string(APPEND problems "  ${path}: ${name} is missing (${description})\n")
      continue()
    endif()
    if(NOT type STREQUAL "STRING")
      string(APPEND problems "  ${path}: ${name} is not a text (${description})\n")
      continue()
    endif()
    string(JSON value GET "${json_${file}}" "${name}")
    if(value STREQUAL "")
      string(APPEND problems "  ${path}: ${name} is empty (${description})\n")
      continue()
    endif()
    tev_setting_form_problem(${form} "${value}" problem)
    if(problem)
      string(APPEND problems "  ${path}: ${name} ${problem} (${description})\n")
      continue()
    endif()
    set(${prefix}_${name} "${value}")
  endforeach()

  # The private key, joined from its pieces, must be a 1024-bit RSA key that openssl reads.
  set(${prefix}_modulus "")
  set(${prefix}_private_key_file "")
  foreach(entry IN LISTS ${table})
    if(entry MATCHES "^([^|]+)[|]rsa_private_key_1[|]")
      set(keys_file "${folder}/${CMAKE_MATCH_1}")
    endif()
  endforeach()
  if(NOT "${${prefix}_rsa_private_key_1}" STREQUAL "" AND NOT "${${prefix}_rsa_private_key_2}" STREQUAL ""
     AND NOT "${${prefix}_rsa_private_key_3}" STREQUAL "")
    set(key "${${prefix}_rsa_private_key_1}${${prefix}_rsa_private_key_2}${${prefix}_rsa_private_key_3}")
    set(key_file "${work}/${prefix}-private.pem")
    set(modulus "")
    if(key MATCHES "^-----BEGIN RSA PRIVATE KEY-----[A-Za-z0-9+/=]+-----END RSA PRIVATE KEY-----$")
      tev_write_pem("${key}" "${key_file}")
      tev_key_modulus("${openssl}" "${key_file}" private modulus)
    endif()
    string(LENGTH "${modulus}" modulus_length)
    if(NOT modulus)
      string(APPEND problems "  ${keys_file}: rsa_private_key_1, rsa_private_key_2 and rsa_private_key_3 joined are not an RSA private key in PKCS#1 PEM on one line that openssl reads\n")
    elseif(NOT modulus_length EQUAL 256)
      math(EXPR bits "${modulus_length} * 4")
      string(APPEND problems "  ${keys_file}: rsa_private_key_1, rsa_private_key_2 and rsa_private_key_3 joined are a ${bits}-bit RSA key, not a 1024-bit one\n")
    else()
      set(${prefix}_modulus "${modulus}")
      set(${prefix}_private_key_file "${key_file}")
    endif()
  endif()

  # The AES key and IV must decipher with it to 32 and 16 bytes.
  if(${prefix}_private_key_file)
    foreach(pair "aes_key_encrypted|32|AES-256 key" "aes_iv_encrypted|16|AES IV")
      string(REPLACE "|" ";" pair "${pair}")
      list(GET pair 0 name)
      list(GET pair 1 expected)
      list(GET pair 2 what)
      set(${prefix}_${name}_digest "")
      if("${${prefix}_${name}}" STREQUAL "")
        continue()
      endif()
      tev_decipher_measure("${openssl}" "${${prefix}_private_key_file}" "${${prefix}_${name}}" "${work}" length digest)
      if(NOT digest)
        string(APPEND problems "  ${keys_file}: ${name} does not decipher with the private key of rsa_private_key_1 to _3\n")
      elseif(NOT length EQUAL expected)
        string(APPEND problems "  ${keys_file}: ${name} deciphers to ${length} bytes, not to the ${expected} of an ${what}\n")
      else()
        set(${prefix}_${name}_digest "${digest}")
      endif()
    endforeach()
  endif()

  foreach(variable modulus private_key_file rsa_public_key aes_key_encrypted_digest aes_iv_encrypted_digest)
    set(${prefix}_${variable} "${${prefix}_${variable}}" PARENT_SCOPE)
  endforeach()
  set(${problems_var} "${problems}" PARENT_SCOPE)
endfunction()

function(tev_check_deployment_settings settings_dir standin_dir openssl work out)
  file(REMOVE_RECURSE "${work}")
  file(MAKE_DIRECTORY "${work}")
  # The private keys are written here for openssl: readable by the owner alone, and removed.
  file(CHMOD "${work}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  set(problems "")
  tev_check_settings_folder("${settings_dir}" TEV_LIBRARY_SETTINGS "${openssl}" "${work}" library problems)
  tev_check_settings_folder("${standin_dir}" TEV_STANDIN_SETTINGS "${openssl}" "${work}" standin problems)

  # The public key must be the private key's.
  set(keys_file "${settings_dir}/keys.json")
  if(NOT library_rsa_public_key STREQUAL "" AND NOT library_modulus STREQUAL "")
    tev_write_pem("${library_rsa_public_key}" "${work}/public.pem")
    tev_key_modulus("${openssl}" "${work}/public.pem" public public_modulus)
    if(NOT public_modulus)
      string(APPEND problems "  ${keys_file}: rsa_public_key is not an RSA public key that openssl reads\n")
    elseif(NOT public_modulus STREQUAL library_modulus)
      string(APPEND problems "  ${keys_file}: rsa_public_key is not the public key of rsa_private_key_1 to _3\n")
    endif()
  endif()

  # The stand-in checks this library's signatures with its copy of the public key and writes the
  # login cache with the same AES key and IV.
  set(standin_file "${standin_dir}/standin-keys.json")
  if(NOT standin_rsa_public_key STREQUAL "" AND NOT library_rsa_public_key STREQUAL ""
     AND NOT standin_rsa_public_key STREQUAL library_rsa_public_key)
    string(APPEND problems "  ${standin_file}: rsa_public_key is not a copy of ${keys_file}'s rsa_public_key\n")
  endif()
  foreach(name aes_key_encrypted aes_iv_encrypted)
    if(NOT standin_${name}_digest STREQUAL "" AND NOT library_${name}_digest STREQUAL ""
       AND NOT standin_${name}_digest STREQUAL library_${name}_digest)
      string(APPEND problems "  ${standin_file}: ${name} does not decipher to what ${keys_file}'s ${name} deciphers to\n")
    endif()
  endforeach()

  file(REMOVE_RECURSE "${work}")
  set(${out} "${problems}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  if(NOT SETTINGS_DIR)
    message(FATAL_ERROR "usage: cmake -DSETTINGS_DIR=<folder> [-DSTANDIN_SETTINGS_DIR=<folder>] [-DWORK=<scratch folder>] -P ${CMAKE_CURRENT_LIST_FILE}")
  endif()
  if(NOT STANDIN_SETTINGS_DIR)
    set(STANDIN_SETTINGS_DIR "${SETTINGS_DIR}/sso-services")
  endif()
  if(NOT WORK)
    string(RANDOM LENGTH 12 suffix)
    set(temporary "$ENV{TMPDIR}")
    if(NOT temporary)
      set(temporary /tmp)
    endif()
    set(WORK "${temporary}/tev-settings-check-${suffix}")
  endif()
  find_program(TEV_OPENSSL openssl REQUIRED)
  tev_check_deployment_settings("${SETTINGS_DIR}" "${STANDIN_SETTINGS_DIR}" "${TEV_OPENSSL}" "${WORK}" problems)
  if(problems)
    message(FATAL_ERROR "The deployment settings are incomplete or malformed:\n${problems}"
      "config/README.md describes each setting.")
  endif()
endif()
