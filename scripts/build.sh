#!/usr/bin/env bash
# Configures and builds one flavour: build.sh [release|sanitize|tsan] [TARGET...]; the benchmarks
# are built in the release flavour only, where their figures mean something. With targets, only
# those are built (and what they need).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
flavour=${1:-release}
shift || true
targets=()
[ $# -eq 0 ] || targets=(--target "$@")
case "$flavour" in
    release)  dir="$root/build";      opts=(-DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
    sanitize) dir="$root/build-asan"; opts=(-DCMAKE_BUILD_TYPE=Debug -DVV_SANITIZE=ON -DVV_BENCH=OFF) ;;
    tsan)     dir="$root/build-tsan"; opts=(-DCMAKE_BUILD_TYPE=Debug -DVV_TSAN=ON -DVV_BENCH=OFF) ;;
    *) echo "unknown flavour: $flavour" >&2; exit 2 ;;
esac
cmake -S "$root" -B "$dir" -G Ninja "${opts[@]}" >/dev/null
cmake --build "$dir" -j "$(nproc)" "${targets[@]}"
