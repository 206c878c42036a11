# Builds a folder tree whose links lead back up the tree, for the folder-walk tests:
#   a/file.txt, a/loop -> .. (the top), a/self -> . (a itself),
#   b/file.txt, b/to-a -> ../a (a sibling, entered once more below b).
# Made by the host's CMake, so the Windows build gets real links too: Wine shows a host link
# to a folder as a folder reparse point.
file(REMOVE_RECURSE ${DIR})
file(MAKE_DIRECTORY ${DIR}/a ${DIR}/b)
file(WRITE ${DIR}/a/file.txt "abc")
file(WRITE ${DIR}/b/file.txt "defgh")
file(CREATE_LINK .. ${DIR}/a/loop SYMBOLIC)
file(CREATE_LINK . ${DIR}/a/self SYMBOLIC)
file(CREATE_LINK ../a ${DIR}/b/to-a SYMBOLIC)
file(TOUCH ${STAMP})
