#!/usr/bin/env python3
"""The unity groups of a library whose files do not all keep their file-local names to themselves.

Files outside the sub-folders named with --sharing form runs of BATCH neighbours in sorted order, as
CMake's own batches do. The files of a sharing sub-folder form groups of up to BATCH neighbours within
each of its folders, so a new file moves only its own folder's groups. A file joins the group of the
files before it unless that would change what it or a later file means:
- it shares a file-local name (check_file_local_names.py) with a file of the group, other than by
  the same alias or using-declaration;
- a file of the group has a using-directive at namespace scope that reaches the file (one in the
  global or an anonymous namespace reaches every file after it, one in a named namespace the files
  that enter it) and that the file does not have itself;
- it has a using-directive and names a file-local name of the group (the namespace it opens could
  overload or hide that name);
- a file of the group includes an Xlib header, whose macros (None, Bool, Status...) reach the files
  after it.
Such a file starts the next group; a file left alone in its group compiles on its own.

Usage: unity_groups.py BATCH FOLDER [--sharing=SUB]... [--alone=FILE]...
Prints one "GROUP|FILE" line per grouped file; files that compile on their own are not printed.
"""
import pathlib
import re
import sys

sys.path.insert(0, str(pathlib.Path(__file__).parent))
from check_file_local_names import IDENT, file_local_names, strip_code  # noqa: E402


def namespace_scopes(text):
    """The file's using-directives at namespace scope, as (namespace, opened) pairs ("" for the
    global or an anonymous namespace: those reach every file after it), and the named namespaces
    it enters."""
    opened, entered, stack = set(), set(), []
    token = re.compile(r'\bnamespace\s*([\w:]*)\s*\{|\bextern\s*""\s*\{|[{}]|\busing\s+namespace\s+([\w:]+)\s*;')
    for m in token.finditer(text):
        at_namespace_scope = all(kind != "block" for kind in stack)
        path = "::".join(kind for kind in stack if kind not in ("block", ""))
        if m.group(0).startswith("namespace") or m.group(0).startswith("extern"):
            stack.append(m.group(1) or "" if at_namespace_scope else "block")
            if m.group(1):
                entered.add("::".join(filter(None, [path, m.group(1)])))
        elif m.group(0) == "{":
            stack.append("block")
        elif m.group(0) == "}":
            if stack:
                stack.pop()
        elif at_namespace_scope and not re.fullmatch(r"std::(?:literals::)?\w*literals", m.group(2)):
            opened.add((path, m.group(2)))  # the standard literal suffixes overload on their types alone
    return opened, entered


def includes_xlib(path):
    """Xlib's headers #define None, Bool, Status...: they would reach the files after it."""
    text = path.read_text(encoding="utf-8", errors="replace")
    return re.search(r"^\s*#\s*include\s*<X11/", text, re.MULTILINE) is not None


# GoogleTest's macros read as file-local functions to the name check; they clash with nothing
NOT_NAMES = {"TEST", "TEST_F", "TEST_P", "TYPED_TEST", "INSTANTIATE_TEST_SUITE_P", "__attribute__"}


def aliases(text):
    """The file's alias and using-declarations by the name they declare: two files may repeat one
    (the same type or function named twice), which is no clash."""
    found = {}
    for m in re.finditer(r"\busing\s+(?:(\w+)\s*=\s*([^;]+)|((?:\w+::)+(\w+)))\s*;", text):
        name = m.group(1) or m.group(4)
        found[name] = " ".join((m.group(2) or m.group(3)).split())
    return found


class Unit:
    def __init__(self, path):
        text = strip_code(path.read_text(encoding="utf-8", errors="replace"))
        self.path = path
        self.names = set(file_local_names(path)) - NOT_NAMES
        self.aliases = {n: a for n, a in aliases(text).items() if n in self.names}
        self.opened, self.entered = namespace_scopes(text)
        self.words = set(re.findall(IDENT, text)) if self.opened else set()
        self.xlib = includes_xlib(path)


class Group:
    def __init__(self):
        self.units, self.names, self.aliases, self.opened, self.closed = [], set(), {}, set(), False

    def clashes(self, unit):
        return {n for n in unit.names & self.names
                if n not in unit.aliases or self.aliases.get(n) != unit.aliases[n]}

    def admits(self, unit, batch):
        return (len(self.units) < batch and not self.closed and not self.clashes(unit)
                and self.reaching(unit) <= unit.opened and not unit.words & self.names)

    def reaching(self, unit):
        """The group's using-directives that the unit's lookups would see."""
        return {(path, opened) for path, opened in self.opened
                if not path or any(e == path or e.startswith(path + "::") for e in unit.entered)}

    def add(self, unit):
        self.units.append(unit)
        self.aliases.update({n: a for n, a in unit.aliases.items() if n not in self.names})
        self.names |= unit.names
        self.opened |= unit.opened
        self.closed = unit.xlib


def groups(files, batch):
    found = [Group()]
    for path in files:
        unit = Unit(path)
        if not found[-1].admits(unit, batch):
            found.append(Group())
        found[-1].add(unit)
    return [g for g in found if len(g.units) > 1]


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
        for number, group in enumerate(groups(files, batch)):
            for unit in group.units:
                print(f"{label}_{number}|{unit.path}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
