#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing need, when they are missing.
# Idempotent and quiet when everything is present. Sourced by run-kelm.sh and test-all.sh.
set -euo pipefail

KELM_PACKAGES=(
    g++ cmake ninja-build pkg-config make
    qt6-base-dev qt6-qpa-plugins libqcustomplot-dev libqcustomplot2.1-qt6
    fonts-dejavu-core fonts-vlgothic qt6-translations-l10n qt6-l10n-tools qt6-tools-dev
    libzip-dev libsndfile1-dev libfftw3-dev
    libgtest-dev libgmock-dev libbenchmark-dev sigrok-cli
    libcli11-dev nlohmann-json3-dev
    python3-pyvisa python3-pyvisa-py python3-numpy python3-pymeasure python3-matplotlib
    python3-scipy
    clang libclang-rt-14-dev clang-format
    locales xvfb xauth
    desktop-file-utils appstream dpkg-dev file man-db
    libfuse3-dev fuse3 linux-headers-amd64
)

kelm_missing_packages() {
    local pkg
    for pkg in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
            printf '%s\n' "$pkg"
        fi
    done
}

kelm_install_packages() {
    local missing
    mapfile -t missing < <(kelm_missing_packages "${KELM_PACKAGES[@]}")
    if [ "${#missing[@]}" -eq 0 ]; then
        return 0
    fi
    if [ "$(id -u)" -ne 0 ]; then
        echo "Missing Debian packages: ${missing[*]}" >&2
        echo "Run this command as root, or install them with apt-get first." >&2
        exit 1
    fi
    echo "Installing Debian packages: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# The locale tests switch to a decimal-comma locale to prove that number text never follows it.
kelm_ensure_test_locale() {
    if locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
        return 0
    fi
    if [ "$(id -u)" -ne 0 ]; then
        echo "Locale de_DE.UTF-8 is missing; the locale tests will be skipped." >&2
        return 0
    fi
    sed -i 's/^# *de_DE.UTF-8 UTF-8/de_DE.UTF-8 UTF-8/' /etc/locale.gen
    grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' >>/etc/locale.gen
    locale-gen >/dev/null
}
