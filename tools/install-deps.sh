#!/bin/sh
# Installs the Debian 12 packages that building, running and testing the phone need.
# Idempotent: packages already present are not touched. Root runs apt-get itself,
# everybody else is asked through sudo.
set -eu

PACKAGES="build-essential cmake ninja-build pkg-config ccache
libgtest-dev libgmock-dev libbenchmark-dev
qt6-base-dev qt6-base-dev-tools qt6-multimedia-dev libqt6svg6
libgsm1-dev libv4l-dev libudev-dev libjpeg62-turbo-dev libssl-dev openssl
libminiupnpc-dev libnatpmp-dev miniupnpd nftables iproute2
xvfb xauth xdotool x11-utils trayer imagemagick fonts-dejavu-core
pulseaudio pulseaudio-utils libpulse-dev sox libsox-fmt-all
libwebrtc-audio-processing-dev libspeexdsp-dev espeak-ng pipewire pipewire-pulse wireplumber dbus-daemon
clang-14 libclang-rt-14-dev
desktop-file-utils appstream lintian dpkg-dev file librsvg2-bin
dbus-daemon dunst xdg-utils trayer
vde2 iproute2"

missing=""
for p in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done
[ -z "$missing" ] && exit 0

echo "Installing:$missing"
if [ "$(id -u)" -eq 0 ]; then
    SUDO=""
else
    SUDO="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
# shellcheck disable=SC2086
$SUDO apt-get install -y -qq --no-install-recommends $missing
