#!/usr/bin/env bash
# Installs what building and testing need on Debian 12. Quick when all is there.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"

packages=(
  build-essential cmake pkg-config git
  clang-14 libclang-rt-14-dev llvm-14
  juce-modules-source
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev libsoundtouch-dev
  libasound2-dev libcurl4-gnutls-dev libfreetype-dev libflac-dev libvorbis-dev
  libjpeg-dev libpng-dev zlib1g-dev libx11-dev libxext-dev libxinerama-dev libxrandr-dev libxtst-dev
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-alsa
  xvfb xauth xdotool x11-utils imagemagick openbox
  ardour gdb
  chromium webkit2gtk-driver
  nodejs
  python3 python3-mido libxml2-utils sox flac vorbis-tools lame unzip
  aubio-tools
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The page's packages: reinstall only when the lock file changed.
if [ -f "$here/web/package-lock.json" ]; then
  stamp="$here/web/node_modules/.lock-stamp"
  want="$(sha256sum "$here/web/package-lock.json" | cut -d' ' -f1)"
  if [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$want" ]; then
    (cd "$here/web" && npm ci --no-audit --no-fund --loglevel=error)
    echo "$want" > "$stamp"
  fi
fi
