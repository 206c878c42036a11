cmake_minimum_required(VERSION 3.25)
# Writes the deployment settings of every *.json file in SETTINGS_DIR (flat objects of
# strings; members starting with "_" are notes) into OUTPUT as a C++ table. Values are
# written as escaped bytes, so no setting appears as readable text in the generated source.
file(GLOB settings_files "${SETTINGS_DIR}/*.json")
list(SORT settings_files)
set(entries "")
set(arrays "")
set(count 0)
set(seen_names "")
foreach(settings_file IN LISTS settings_files)
  file(READ "${settings_file}" settings_json)
  string(JSON member_count ERROR_VARIABLE json_error LENGTH "${settings_json}")
  if(json_error)
    message(FATAL_ERROR "${settings_file}: ${json_error}")
  endif()
  if(member_count EQUAL 0)
    continue()
  endif()
  math(EXPR last "${member_count} - 1")
  foreach(index RANGE ${last})
    string(JSON name MEMBER "${settings_json}" ${index})
    if(name MATCHES "^_")
      continue()
    endif()
    if(NOT name MATCHES "^[A-Za-z0-9_]+$")
      message(FATAL_ERROR "${settings_file}: setting name '${name}' is not a plain identifier")
    endif()
    if(name IN_LIST seen_names)
      message(FATAL_ERROR "${settings_file}: setting '${name}' is set twice")
    endif()
    list(APPEND seen_names ${name})
    string(JSON type TYPE "${settings_json}" "${name}")
    if(NOT type STREQUAL "STRING")
      message(FATAL_ERROR "${settings_file}: setting '${name}' must be a string")
    endif()
    string(JSON value GET "${settings_json}" "${name}")
    string(HEX "${value}" hex)
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" bytes "${hex}")
    string(APPEND arrays "const char kValue${count}[] = \"${bytes}\";\n")
    string(APPEND entries "    {\"${name}\", kValue${count}},\n")
    math(EXPR count "${count} + 1")
  endforeach()
endforeach()
if(count EQUAL 0)
  set(entries "    {\"\", \"\"},\n")
endif()

set(content "// Generated from the deployment settings; do not edit.
#include \"core/DeploymentSettings.h\"

namespace tev {

namespace {
${arrays}}  // namespace

const DeploymentSettingEntry kDeploymentSettingEntries[] = {
${entries}};
const std::size_t kDeploymentSettingCount = ${count};

}  // namespace tev
")
# Rewrite only on change, so an unchanged folder does not rebuild the library.
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" previous)
  if(previous STREQUAL content)
    return()
  endif()
endif()
file(WRITE "${OUTPUT}" "${content}")
