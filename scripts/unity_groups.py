#!/usr/bin/env python3
"""The unity groups of a library whose files do not all keep their file-local names to themselves.

Files outside the sub-folders named with --sharing form runs of BATCH neighbours in sorted order, as
CMake's own batches do. The files of a sharing sub-folder form runs of BATCH neighbours within each of
its folders, so a new file moves only its own folder's groups; a file that shares a file-local name
(check_file_local_names.py) with an earlier file of its run, or that has a using-directive at file
scope or includes an Xlib header, either of which would reach the files after it, compiles on its own.

Usage: unity_groups.py BATCH FOLDER [--sharing=SUB]... [--alone=FILE]...
Prints one "GROUP|FILE" line per grouped file; files that compile on their own are not printed.
"""
import pathlib
import re
import sys

sys.path.insert(0, str(pathlib.Path(__file__).parent))
from check_file_local_names import file_local_names, strip_code  # noqa: E402


def opens_namespace(path):
    text = strip_code(path.read_text(encoding="utf-8", errors="replace"))
    return re.search(r"^using\s+namespace\b", text, re.MULTILINE) is not None


def includes_xlib(path):
    """Xlib's headers #define None, Bool, Status...: they would reach the files after it."""
    text = path.read_text(encoding="utf-8", errors="replace")
    return re.search(r"^\s*#\s*include\s*<X11/", text, re.MULTILINE) is not None


# GoogleTest's macros read as file-local functions to the name check; they clash with nothing
NOT_NAMES = {"TEST", "TEST_F", "TEST_P", "TYPED_TEST", "INSTANTIATE_TEST_SUITE_P", "__attribute__"}


def runs(files, batch):
    return [files[i:i + batch] for i in range(0, len(files), batch)]


def main(arguments):
    batch, folder = int(arguments[0]), pathlib.Path(arguments[1])
    sharing = [folder / a[len("--sharing="):] for a in arguments[2:] if a.startswith("--sharing=")]
    alone = {folder / a[len("--alone="):] for a in arguments[2:] if a.startswith("--alone=")}
    plain, families = [], {}
    for path in sorted(folder.rglob("*.cpp")):
        if path in alone:
            continue
        if any(path.is_relative_to(s) for s in sharing):
            families.setdefault(path.parent, []).append(path)
        else:
            plain.append(path)
    for number, run in enumerate(runs(plain, batch)):
        for path in run:
            print(f"batch_{number}|{path}")
    for family, files in sorted(families.items()):
        label = re.sub(r"\W", "_", str(family.relative_to(folder)))
        for number, run in enumerate(runs(files, batch)):
            taken = set()
            for path in run:
                names = set(file_local_names(path)) - NOT_NAMES
                if names & taken or opens_namespace(path) or includes_xlib(path):
                    continue
                taken |= names
                print(f"{label}_{number}|{path}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
