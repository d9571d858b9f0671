#!/usr/bin/env python3
"""code_lines.py PROFILE TIMES: the 64-byte code lines a callgrind profile (--dump-instr=yes) ran
at least TIMES times: those an idle tick fetches every time, which come from memory when the
timer's pace leaves the caches cold. Prints their count, then the count per function."""
import collections
import re
import sys

profile, times = sys.argv[1], int(sys.argv[2])
runs = collections.Counter()  # instruction address -> times run (its own Ir)
function_of = {}
names = {}
address = 0
function = "?"
skip_next = False
for raw in open(profile, errors="replace"):
    line = raw.rstrip("\n")
    if line.startswith("fn="):
        m = re.match(r"fn=\((\d+)\)(?: (.*))?", line)
        if m:
            if m.group(2):
                names[m.group(1)] = m.group(2)
            function = names.get(m.group(1), "?")
        else:
            function = line[3:]
        continue
    if line.startswith("cfn="):  # a called function's name may first be given here
        m = re.match(r"cfn=\((\d+)\) (.*)", line)
        if m:
            names[m.group(1)] = m.group(2)
        continue
    if line.startswith("calls="):
        skip_next = True  # the next cost line is the call's inclusive cost
        continue
    if not line or not (line[0] in "+-*" or line.startswith("0x")):
        continue
    fields = line.split()
    token = fields[0]
    if token.startswith("0x"):
        address = int(token, 16)
    elif token[0] == "+":
        address += int(token[1:], 16) if token[1:].startswith("0x") else int(token[1:])
    elif token[0] == "-":
        address -= int(token[1:], 16) if token[1:].startswith("0x") else int(token[1:])
    if skip_next:
        skip_next = False
        continue
    if len(fields) >= 3:
        runs[address] += int(fields[2])
        function_of[address] = function
lines = {}
for at, count in runs.items():
    if count >= times:
        lines.setdefault(at >> 6, function_of[at])
print(f"code lines run at least {times} times: {len(lines)}")
per_function = collections.Counter(lines.values())
for name, count in per_function.most_common(40):
    print(f"{count:4d}  {name[:150]}")
