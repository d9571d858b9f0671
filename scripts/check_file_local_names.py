#!/usr/bin/env python3
"""Lists the file-local names that two source files of one library share.

The libraries compile in unity batches: neighbouring .cpp files become one translation unit, so a name
in an anonymous namespace (or a static one at namespace scope) is no longer private to its file. Two
files that define the same one either stop the build or, for overloads with different parameters,
silently call each other's helper, depending on which batch they meet in. This check reports every
such pair within a folder, whatever the batches are today.

Usage: check_file_local_names.py [--skip=SUBFOLDER]... FOLDER...   (exit 1 and one line per clash
when any is found; files below a skipped sub-folder compile on their own and are not checked)
"""
import collections
import pathlib
import re
import sys

IDENT = r"[A-Za-z_]\w*"


def strip_code(text):
    """The text with comments, string and character literals and preprocessor lines blanked."""
    out = []
    i, n = 0, len(text)
    line_start = True
    while i < n:
        c = text[i]
        if line_start and c == "#":
            while i < n and text[i] != "\n":
                if text[i] == "\\" and i + 1 < n and text[i + 1] == "\n":
                    i += 1
                i += 1
            continue
        if c == "/" and text.startswith("//", i):
            while i < n and text[i] != "\n":
                i += 1
            continue
        if c == "/" and text.startswith("/*", i):
            j = text.find("*/", i + 2)
            i = n if j < 0 else j + 2
            out.append(" ")
            continue
        if c == "R" and text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            m = re.match(r'R"([^(]*)\(', text[i:])
            if m:
                end = text.find(")" + m.group(1) + '"', i)
                i = n if end < 0 else end + len(m.group(1)) + 2
                out.append('""')
                continue
        if c in "\"'":
            if c == "'" and i > 0 and text[i - 1].isalnum():  # digit separator
                i += 1
                continue
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            out.append(c + c)
            i = j + 1
            continue
        out.append(c)
        if c == "\n":
            line_start = True
        elif not c.isspace():
            line_start = False
        i += 1
    return "".join(out)


def matching(text, i, open_c, close_c):
    """The index after the bracket that closes the one at i."""
    depth = 0
    while i < len(text):
        if text[i] == open_c:
            depth += 1
        elif text[i] == close_c:
            depth -= 1
            if depth == 0:
                return i + 1
        i += 1
    return i


def top_level(stmt):
    """The statement with its bracketed parts (parentheses, template arguments aside) blanked."""
    out, depth = [], 0
    for c in stmt:
        if c in "([":
            depth += 1
            out.append(c if depth == 1 else " ")
        elif c in ")]":
            out.append(c if depth == 1 else " ")
            depth -= 1
        else:
            out.append(c if depth == 0 else " ")
    return "".join(out)


def declared_names(stmt):
    """The names one declaration at namespace scope introduces."""
    s = " ".join(stmt.split())
    s = re.sub(r"__attribute__\s*\(\((?:[^()]|\([^()]*\))*\)\)\s*", "", s)  # GNU attributes name nothing
    s = re.sub(r"^(template\s*<.*?>\s*)+", "", s)
    if not s or s.startswith(("namespace", "extern", "static_assert", "friend", "using namespace")):
        return []
    m = re.match(r"(?:typedef\b.*?)(" + IDENT + r")\s*$", s)
    if m and s.startswith("typedef"):
        return [m.group(1)]
    m = re.match(r"using\s+(" + IDENT + r")\s*=", s)
    if m:
        return [m.group(1)]
    m = re.match(r"(?:\w+\s+)*(?:struct|class|union|enum(?:\s+class|\s+struct)?)\s+(?:\[\[.*?\]\]\s*)?(" + IDENT + r")", s)
    if m and "(" not in s.split(m.group(1))[0]:
        return [m.group(1)]
    flat = top_level(s)
    eq = flat.find("=")
    paren = flat.find("(")
    declarator = re.match(r"\(\s*[&*]+\s*(" + IDENT + r")\s*\)", s[paren:]) if paren >= 0 else None
    if declarator:  # a reference or pointer to an array or function: "const float (&kRates)[3] = ..."
        return [declarator.group(1)]
    if paren >= 0 and (eq < 0 or paren < eq):  # a function
        m = re.search(r"(" + IDENT + r"|operator\s*\S+)\s*$", flat[:paren])
        if not m or m.group(1).startswith("operator") or flat[:m.start()].rstrip().endswith("::"):
            return []
        return [m.group(1)]
    names = []
    depth = 0
    declarator, parts = [], []
    for c in flat:  # declarators split at commas outside initializers
        if c == "<":
            depth += 1
        elif c == ">":
            depth -= 1
        if c == "," and depth == 0:
            parts.append("".join(declarator))
            declarator = []
        else:
            declarator.append(c)
    parts.append("".join(declarator))
    for part in parts:
        head = re.split(r"[=\[{]", part)[0]
        m = re.search(r"(" + IDENT + r")\s*$", head)
        if m:
            names.append(m.group(1))
    return names


def file_local_names(path):
    """The file's names that a unity batch shares with its neighbours."""
    text = strip_code(path.read_text(encoding="utf-8", errors="replace"))
    found = []
    # scopes: "anon", "named" or "global"; names are collected in namespace scopes only
    stack = ["global"]
    stmt = []
    i, n = 0, len(text)

    def end_statement():
        s = "".join(stmt).strip()
        stmt.clear()
        if not s:
            return
        local = "anon" in stack or re.match(r"(?:(?:inline|constexpr|const|\[\[\w+\]\])\s+)*static\b", s)
        if local:
            for name in declared_names(s):
                found.append(name)

    while i < n:
        c = text[i]
        if c == "{":
            s = "".join(stmt)
            head = " ".join(s.split())
            if re.search(r"(?:^|\s)(?:inline\s+)?namespace$", head):
                stack.append("anon")
                stmt.clear()
                i += 1
                continue
            if re.search(r"(?:^|\s)(?:inline\s+)?namespace\s+[\w:]+$", head):
                stack.append("named")
                stmt.clear()
                i += 1
                continue
            if re.search(r'extern\s*""$', head):
                stack.append("named")
                stmt.clear()
                i += 1
                continue
            end = matching(text, i, "{", "}")
            flat = top_level(head)
            if "anon" in stack and re.search(r"\benum\b(?!\s+(?:class|struct)\b)", flat):
                # an unscoped enumeration's enumerators belong to the enclosing scope
                for enumerator in top_level(text[i + 1:end - 1]).split(","):
                    m = re.match(r"\s*(" + IDENT + r")", enumerator)
                    if m:
                        found.append(m.group(1))
            is_initializer = re.search(r"=\s*$", flat) or ("(" not in flat and not re.search(
                r"\b(?:struct|class|union|enum)\b", flat))
            is_function = "(" in flat and "=" not in flat.split("(")[0]
            if is_function and not is_initializer:
                stmt.append(" ;")
                end_statement()
            else:
                stmt.append(" {} ")
            i = end
            continue
        if c == "}":
            end_statement()
            if len(stack) > 1:
                stack.pop()
            i += 1
            continue
        if c == ";":
            end_statement()
            i += 1
            continue
        stmt.append(c)
        i += 1
    return found


def main(arguments):
    skipped = [pathlib.Path(a[len("--skip="):]) for a in arguments if a.startswith("--skip=")]
    folders = [a for a in arguments if not a.startswith("--skip=")]
    clashes = []
    for folder in folders:
        owners = collections.defaultdict(set)
        for path in sorted(pathlib.Path(folder).rglob("*.cpp")):
            if any(path.is_relative_to(s) for s in skipped):
                continue
            for name in file_local_names(path):
                owners[name].add(str(path))
        for name, paths in sorted(owners.items()):
            if len(paths) > 1:
                clashes.append(f"{folder}: file-local '{name}' in " + ", ".join(sorted(paths)))
    for line in clashes:
        print(line)
    return 1 if clashes else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
