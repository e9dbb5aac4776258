#!/bin/sh
# Installs the Debian packages VANTOR needs, only those that are missing.
# Usage: scripts/deps.sh build|test
set -e
BUILD_PKGS="build-essential cmake pkg-config liballegro4-dev libloadpng4-dev libgtk-3-dev libgme-dev libsdl2-dev libgif-dev nlohmann-json3-dev"
TEST_PKGS="googletest libgtest-dev libgmock-dev libbenchmark-dev xvfb libxtst-dev xauth clang libclang-rt-14-dev desktop-file-utils dpkg-dev man-db tiled"
PKGS="$BUILD_PKGS"
[ "$1" = "test" ] && PKGS="$BUILD_PKGS $TEST_PKGS"

missing=""
for p in $PKGS; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done
[ -z "$missing" ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
echo "Installing:$missing"
$SUDO apt-get update
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends $missing
