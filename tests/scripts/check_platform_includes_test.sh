#!/usr/bin/env bash
# scripts/check-platform-includes on a small tree: POSIX headers are refused outside the listed
# platform files, whichever spelling the include takes; portable headers pass.
set -euo pipefail
src="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

mkdir -p "$work/scripts" "$work/src/app/platform" "$work/src/core/common"
cp "$src/scripts/check-platform-includes" "$work/scripts/"
cd "$work"
printf '#include <unistd.h>\n#include <csignal>\n' > src/app/platform/process_platform_posix.cpp
printf '#include <QString>\n#include <cstdio>\n' > src/core/common/plain.cpp
bash scripts/check-platform-includes . >/dev/null || fail "allowed files refused"

for header in 'unistd.h' 'dlfcn.h' 'sys/stat.h' 'signal.h' 'csignal'; do
  printf '#include <QString>\n  #  include <%s>\n' "$header" > src/core/common/leak.cpp
  status=0
  out="$(bash scripts/check-platform-includes . 2>&1)" || status=$?
  [ "$status" = 1 ] || fail "<$header> accepted"
  grep -q 'src/core/common/leak.cpp' <<<"$out" || fail "leak.cpp not named for <$header>: $out"
done
echo "check-platform-includes behaves"
