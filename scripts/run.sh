#!/usr/bin/env bash
# Sets everything up, builds and starts the viewer: run.sh [image, archive or folder]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh" release
target=${1:-$root/resources/samples}
exec "$root/build/bin/Vavevizez" "$target"
