"""A Python host (ctypes) that loads two copies of the library from two folders into one process
and uses both, as an interpreter with many extension modules does.

    load_two_copies.py LIBRARY WORK_FOLDER

Exits 0 when both copies loaded, answered a request and finalised; 1 otherwise.
"""
import ctypes
import json
import pathlib
import shutil
import sys


def load_copy(library, folder):
    folder.mkdir(parents=True)
    copy = folder / library.name
    shutil.copy2(library, copy)
    module = ctypes.CDLL(str(copy))
    module.ProcessMessage_TevSDKIdentityWrapper.restype = ctypes.c_void_p
    module.ProcessMessage_TevSDKIdentityWrapper.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
    module.FreeMessage_TevSDKIdentityWrapper.argtypes = [ctypes.c_void_p]
    return module


def use(module):
    if module.Initialize_TevSDKIdentityWrapper() != 0:
        raise RuntimeError("initialisation failed")
    answer = module.ProcessMessage_TevSDKIdentityWrapper(b"GetUserID", b'{"idsdk": true}')
    if not answer:
        raise RuntimeError("no answer")
    try:
        code = json.loads(ctypes.string_at(answer).decode("utf-8"))["_returnCode"]
    finally:
        module.FreeMessage_TevSDKIdentityWrapper(answer)
    return code


def main():
    library = pathlib.Path(sys.argv[1])
    work = pathlib.Path(sys.argv[2])
    shutil.rmtree(work, ignore_errors=True)
    try:
        copies = [load_copy(library, work / name) for name in ("first", "second")]
    except OSError as failure:
        print(f"a copy did not load: {failure}")
        return 1
    codes = [use(copy) for copy in copies]
    for copy in copies:
        copy.Finalize_TevSDKIdentityWrapper()
    print(f"both copies answered: {codes}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
