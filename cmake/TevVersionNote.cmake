# tev_add_version_note(<target> <major>[.<minor>[.<build>[.<revision>]]])
#
# Off Windows, writes the library's file version into its own bytes as an ELF note, where its
# code signature covers it, as a signature covers the VERSIONINFO resource of a Windows image:
# the loader's GetFileVersion reads it, and the version of a signed copy is the note's alone.
# Missing fields are 0; each is at most 65535. On Windows the version resource carries the
# version and this adds nothing. Call it for every library we build.
set(TEV_VERSION_NOTE_TEMPLATE ${CMAKE_CURRENT_LIST_DIR}/VersionNote.c.in)

function(tev_add_version_note target version)
  if(WIN32)
    return()
  endif()
  if(NOT version MATCHES "^[0-9]+(\\.[0-9]+)?(\\.[0-9]+)?(\\.[0-9]+)?$")
    message(FATAL_ERROR "tev_add_version_note(${target}): '${version}' is no version of up to four numbers")
  endif()
  string(REPLACE "." ";" fields "${version}")
  list(LENGTH fields count)
  while(count LESS 4)
    list(APPEND fields 0)
    math(EXPR count "${count} + 1")
  endwhile()
  foreach(field IN LISTS fields)
    if(field GREATER 65535)
      message(FATAL_ERROR "tev_add_version_note(${target}): ${field} in '${version}' is above 65535")
    endif()
  endforeach()
  list(GET fields 0 major)
  list(GET fields 1 minor)
  list(GET fields 2 build)
  list(GET fields 3 revision)
  math(EXPR TEV_VERSION_NOTE_HIGH "(${major} << 16) | ${minor}" OUTPUT_FORMAT HEXADECIMAL)
  math(EXPR TEV_VERSION_NOTE_LOW "(${build} << 16) | ${revision}" OUTPUT_FORMAT HEXADECIMAL)
  set(TEV_VERSION_NOTE_TEXT "${major}.${minor}.${build}.${revision}")
  set(source ${CMAKE_CURRENT_BINARY_DIR}/${target}-version-note.c)
  configure_file(${TEV_VERSION_NOTE_TEMPLATE} ${source} @ONLY)
  target_sources(${target} PRIVATE ${source})
endfunction()
