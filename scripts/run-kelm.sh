#!/usr/bin/env bash
# Builds Kelm_run, Kelm_gen and kelm with the simulated card, puts a first settings file in place
# when there is none, and starts Kelm_run. Extra arguments are ignored.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/scripts/install-deps.sh"
kelm_install_packages

build="$root/build/run"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKELM_TESTS=OFF -DKELM_BENCH=OFF >/dev/null
cmake --build "$build" --target Kelm_run Kelm_gen kelm DOVPCC kelm_hw_dovpcc

# The settings dialog cannot open without a settings file; the first one comes from here.
settings_dir="${HOME:-/root}/.kelm"
settings_file="$settings_dir/KELM.ini"
if [ ! -e "$settings_file" ]; then
    mkdir -p "$settings_dir"
    printf 'Kelm Output file \r\nCreated:%s \r\n[SampleRate]\r\n 49\r\n[LoopCount]\r\n 1\r\n[MemoryBlock]\r\n 0\r\n 7\r\n[Channelin]\r\n 1\r\n 1\r\n' \
        "$(date '+%m-%d-%Y %H:%M:%S')" >"$settings_file"
    echo "Put a first settings file at $settings_file"
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    cat >&2 <<MSG
Kelm_run is built ($build/bin/Kelm_run), but there is no display to show its window on.
Start it under a virtual X server instead:
    xvfb-run -a bash scripts/run-kelm.sh
or from a desktop session with DISPLAY set.
MSG
    exit 1
fi

cd "$root"
exec "$build/bin/Kelm_run"
