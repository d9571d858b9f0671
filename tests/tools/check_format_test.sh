#!/usr/bin/env bash
# The format check over a small repository of its own: a change whose lines keep .clang-format
# passes, a misformatted line planted in a later change fails it, and lines left untouched since the
# base are never judged. Takes the source tree and a scratch folder.
set -euo pipefail
source_tree=$1
scratch=$2
rm -rf "$scratch" && mkdir -p "$scratch/.ci" "$scratch/scripts"
cd "$scratch"
git init -q && git config user.email test@localhost && git config user.name test
cp "$source_tree/.clang-format" . && cp "$source_tree/scripts/check_format.sh" scripts/
printf 'int   untouched( ) {return 0;}\n' > old.cpp
git add . && git commit -qm base && git rev-parse HEAD > .ci/format-base
printf 'int kept()\n{\n    return 1;\n}\n' > kept.cpp
git add . && git commit -qm formatted
bash scripts/check_format.sh > formatted.log || { cat formatted.log; echo "a formatted change failed"; exit 1; }
printf 'int   planted( ) {return 2;}\n' >> kept.cpp
git commit -qam planted
if bash scripts/check_format.sh > planted.log; then
  cat planted.log; echo "a misformatted line passed"; exit 1
fi
grep -q 'planted' planted.log || { cat planted.log; echo "the diff does not name the planted line"; exit 1; }
! grep -q 'untouched' planted.log || { cat planted.log; echo "an untouched line was judged"; exit 1; }
echo "format check: passes a formatted change, fails a planted misformatted line"
