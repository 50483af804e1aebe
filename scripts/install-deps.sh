#!/usr/bin/env bash
# Installs the Debian packages the installer needs to build, run its demo and run its tests.
set -euo pipefail

packages=(
  build-essential cmake pkg-config lld
  qtbase5-dev qttools5-dev-tools qttools5-dev libqt5x11extras5-dev qttranslations5-l10n
  libaria2-0-dev libcpp-httplib-dev libssl-dev libxcb1-dev
  openssl ca-certificates
  xvfb xauth openbox trayer xcompmgr x11-utils xdotool
  nginx-light curl aria2
  fonts-noto-cjk
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
