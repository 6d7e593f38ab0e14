#!/usr/bin/env bash
# Rewrites the golden files in this folder from the current build, after an intended
# change of the tool's output. Review what changed with `git diff tests/golden` and commit
# it together with the change that caused it.
#
#   tests/golden/refresh.sh [build folder, default: build]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build}"

cmake --build "$build" -j2 --target korvand korvand_tests
# Start from an empty folder, so that golden files no case writes any more show up as
# deleted.
find "$root/tests/golden" -maxdepth 1 -type f ! -name refresh.sh ! -name .gitattributes -delete
KORVAND_GOLDEN_REFRESH=1 "$build/tests/korvand_tests" --gtest_filter='Golden/GoldenListings.*'
if git -C "$root" rev-parse --git-dir >/dev/null 2>&1; then
  git -C "$root" status --short -- tests/golden
  echo "Review the change with: git diff tests/golden"
fi
