#!/usr/bin/env bash
# Fails when a C or C++ line changed since BASE differs from .clang-format, and prints the diff that
# `git clang-format BASE` would apply. Only touched lines are checked: the tree is not reformatted
# whole. BASE defaults to the commit in .ci/format-base, from which the rule holds; a clone that
# lacks it (a shallow one) checks its last commit alone. Takes [BASE] [TOP] (default: this tree).
set -euo pipefail
top=${2:-"$(dirname "$0")/.."}
cd "$top"
base=${1:-$(cat .ci/format-base)}
if ! git cat-file -e "$base^{commit}" 2>/dev/null; then
  echo "format check: $base is not in this clone; checking the last commit alone"
  base=HEAD~1
fi
out=$(git clang-format --diff --extensions c,cc,cpp,cxx,h,hh,hpp,inl "$base" HEAD)
if grep -q '^diff --git' <<<"$out"; then
  printf '%s\n' "$out"
  echo "format check: lines changed since $(git rev-parse --short "$base") differ from .clang-format;" \
       "\`git clang-format $(git rev-parse --short "$base")\` mends them"
  exit 1
fi
echo "format check: the lines changed since $(git rev-parse --short "$base") keep .clang-format"
