#!/usr/bin/env bash
# Sets everything up, builds and starts the viewer: run.sh [image, archive or folder]
# setup.sh installs the Debian packages of its list that are missing, through sudo; then only
# what running and installing need is built: the viewer, its formats module and its icon.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh" release Vavevizez vv_formats vv_icons
target=${1:-$root/resources/samples}
exec "$root/build/bin/Vavevizez" "$target"
