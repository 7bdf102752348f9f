#!/usr/bin/env bash
# Formats every C++ file of the project with its .clang-format: format.sh, or format.sh --check
# to change nothing and fail, naming the files, where one differs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
if git rev-parse --git-dir >/dev/null 2>&1; then
    mapfile -t files < <(git ls-files -- '*.cpp' '*.h')
else
    mapfile -t files < <(find bench src tests -name '*.cpp' -o -name '*.h')
fi
if [[ ${1:-} != --check ]]; then
    clang-format -i "${files[@]}"
    exit 0
fi
# clang-format names each file that differs, at each place: the names, once each.
mapfile -t differ < <(printf '%s\0' "${files[@]}" |
    xargs -0 -n 16 -P "$(nproc)" clang-format --dry-run -Werror 2>&1 >/dev/null |
    sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: error: .*/\1/p' | sort -u)
if ((${#differ[@]} > 0)); then
    echo "These files differ from .clang-format: ${differ[*]}" >&2
    echo "scripts/format.sh formats them." >&2
    exit 1
fi
echo "formatting: ${#files[@]} files as .clang-format has them"
