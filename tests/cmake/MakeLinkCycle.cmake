# Builds folder trees with links for the folder-walk tests. In ${DIR}, links back up the tree:
#   a/file.txt, a/loop -> .. (the top), a/self -> . (a itself),
#   b/file.txt, b/to-a -> ../a (a sibling).
# In ${ESCAPE_DIR}, links that lead out of the tree or multiply it:
#   root -> / (the whole volume),
#   chain/f00 ... chain/f24, each f<n> holding file.txt and two links, one -> ../f<n+1> and
#   two -> ../f<n+1> (a walk that follows links visits the last folder 2^24 times),
#   inside/file.txt, inside-again -> inside.
# Made by the host's CMake, so the Windows build gets real links too: Wine shows a host link
# to a folder as a folder reparse point.
file(REMOVE_RECURSE ${DIR})
file(MAKE_DIRECTORY ${DIR}/a ${DIR}/b)
file(WRITE ${DIR}/a/file.txt "abc")
file(WRITE ${DIR}/b/file.txt "defgh")
file(CREATE_LINK .. ${DIR}/a/loop SYMBOLIC)
file(CREATE_LINK . ${DIR}/a/self SYMBOLIC)
file(CREATE_LINK ../a ${DIR}/b/to-a SYMBOLIC)

file(REMOVE_RECURSE ${ESCAPE_DIR})
file(MAKE_DIRECTORY ${ESCAPE_DIR}/inside)
file(WRITE ${ESCAPE_DIR}/inside/file.txt "ij")
file(CREATE_LINK inside ${ESCAPE_DIR}/inside-again SYMBOLIC)
file(CREATE_LINK / ${ESCAPE_DIR}/root SYMBOLIC)
function(chain_folder number out)
  if(number LESS 10)
    set(${out} ${ESCAPE_DIR}/chain/f0${number} PARENT_SCOPE)
  else()
    set(${out} ${ESCAPE_DIR}/chain/f${number} PARENT_SCOPE)
  endif()
endfunction()
foreach(n RANGE 24)
  chain_folder(${n} folder)
  file(MAKE_DIRECTORY ${folder})
  file(WRITE ${folder}/file.txt "k")
  if(n LESS 24)
    math(EXPR next "${n} + 1")
    chain_folder(${next} next_folder)
    get_filename_component(next_name ${next_folder} NAME)
    file(CREATE_LINK ../${next_name} ${folder}/one SYMBOLIC)
    file(CREATE_LINK ../${next_name} ${folder}/two SYMBOLIC)
  endif()
endforeach()
file(TOUCH ${STAMP})
