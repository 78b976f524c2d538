#!/usr/bin/env bash
# The test names ctest lists in the build folder $1 are readable: none carries a dump of its
# parameter ("# GetParam() = 88-byte object <…>"), and no row of a parameterised suite is
# known only by its number.
set -euo pipefail
names=$(ctest --test-dir "$1" -N)
bad=$(grep -E 'GetParam|/[0-9]+$' <<<"$names" || true)
if [ -n "$bad" ]; then
  echo "unreadable test names:" >&2
  echo "$bad" >&2
  exit 1
fi
