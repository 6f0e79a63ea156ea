#!/usr/bin/env bash
# Checks the subjects of the commits since BASE (default: the first commit
# the rule holds from): each says in the library's own words what changed,
# in at most 72 characters.  Refused: a merge named by its branch ("Merge
# branch 'x'", "Merge h46pr: ..."), a reference to a work list ("item 4",
# "issue 12").  Prints each offending subject; fails when there is one.
#
#   scripts/commit_subjects.sh [BASE]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
base=${1:-7ab0991}
if ! git rev-parse --git-dir >/dev/null 2>&1; then
  echo "commit subjects: not a git checkout, nothing to check"
  exit 0
fi
if ! git merge-base --is-ancestor "$base" HEAD 2>/dev/null; then
  echo "commit subjects: $base is not an ancestor of HEAD"
  exit 1
fi
bad=0 n=0
while IFS= read -r line; do
  n=$((n + 1))
  sha=${line%% *} subject=${line#* }
  why=
  if [ ${#subject} -gt 72 ]; then
    why="longer than 72 characters"
  elif [[ $subject =~ ^Merge\ (branch|remote-tracking|[a-z]+[0-9]+[a-z]*:) ]]; then
    why="a merge named by its branch"
  elif [[ $subject =~ (^|[^A-Za-z])([Ii]tem|[Ii]ssue)\ \#?[0-9]+ ]]; then
    why="names an entry of a work list"
  fi
  if [ -n "$why" ]; then
    echo "   $sha $subject  ($why)"
    bad=$((bad + 1))
  fi
done < <(git log --format='%h %s' "$base..HEAD")
echo "commit subjects: $n checked, $bad refused"
[ "$bad" -eq 0 ]
