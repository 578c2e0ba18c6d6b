#!/usr/bin/env bash
# scripts/check-format on a small git checkout: passes on formatted files, fails listing exactly
# the unformatted tracked one, and ignores files that git does not track.
set -euo pipefail
src="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

mkdir -p "$work/scripts" "$work/src/core" "$work/tests"
cp "$src/.clang-format" "$work/"
cp "$src/scripts/check-format" "$work/scripts/"
cat > "$work/src/core/good.cpp" <<'CPP'
#include "core/good.h"

int Twice(int x)
{
    return 2 * x;
}
CPP
printf '#pragma once\n\nint Twice(int x);\n' > "$work/src/core/good.h"
printf 'int  Half( int x ){return x/2;}\n' > "$work/tests/untracked.cpp"
cd "$work"
git init -q .
git add .clang-format scripts src

out="$(bash scripts/check-format 2>&1)" || fail "formatted tree refused: $out"
grep -q '2 files formatted' <<<"$out" || fail "unexpected count: $out"

printf 'int  Half( int x ){return x/2;}\n' > src/core/bad.cpp
git add src/core/bad.cpp
status=0
out="$(bash scripts/check-format 2>&1)" || status=$?
[ "$status" = 1 ] || fail "unformatted file accepted (status $status): $out"
grep -q '^  src/core/bad.cpp$' <<<"$out" || fail "bad.cpp not listed: $out"
! grep -q 'good' <<<"$out" || fail "formatted files listed: $out"
! grep -q 'untracked' <<<"$out" || fail "untracked file checked: $out"

# Outside a git checkout every file under the folders counts.
rm -rf .git
status=0
out="$(bash scripts/check-format 2>&1)" || status=$?
[ "$status" = 1 ] || fail "unformatted files accepted without git: $out"
grep -q 'untracked.cpp' <<<"$out" || fail "untracked.cpp not listed without git: $out"
echo "check-format behaves"
