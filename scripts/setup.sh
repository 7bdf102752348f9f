#!/usr/bin/env bash
# Installs every Debian package the viewer, its tests and its benchmarks need.
set -euo pipefail
packages=(
    build-essential cmake ninja-build pkg-config clang clang-format libclang-rt-14-dev
    qt6-base-dev qt6-image-formats-plugins qt6-translations-l10n libzip-dev libgl-dev
    fonts-ipafont-gothic
    xvfb openbox xdotool xclip x11-utils imagemagick libx11-dev
    zip unzip util-linux
    libxcb1-dev desktop-file-utils appstream
    # the install test's view of the desktop: GLib's gio, and the icon cache's tool
    libglib2.0-bin gtk-update-icon-cache
    # HEIF/AVIF and JPEG XL, other archive kinds, the fast PNG inflates, JPEG and WebP decodes
    libheif-dev libavif-dev libjxl-dev libarchive-dev libdeflate-dev libisal-dev libjpeg62-turbo-dev
    # camera RAW files
    libraw-dev
    # WebP
    libwebp-dev
    # the decoder process's system-call filter
    libseccomp-dev
    # the encoders and packers the tests make their fixtures with
    libheif-examples libavif-bin libjxl-tools libarchive-tools p7zip-full webp
    # the end-to-end latency harness in ../shared/bench
    python3-numpy python3-pil python3-xlib dbus-x11 time
)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    sudo_cmd=()
    [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
    "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=600 update -qq
    "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 \
        install -y --no-install-recommends "${missing[@]}"
fi
