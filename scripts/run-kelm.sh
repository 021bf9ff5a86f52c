#!/usr/bin/env bash
# The run command. Builds Kelm_run, Kelm_gen and the command-line tool kelm with the simulated
# card, and puts a first settings file in place when there is none. With a display it starts
# Kelm_run. Without one it runs a whole measurement with kelm instead (a sine made and measured,
# then the frequency response of the card's circuit), says where the results went and how to
# open the windows, and exits 0. Any failure on the way exits non-zero with the reason.
# KELM_BUILD names an existing configured build folder to use instead of build/run (the test
# command passes its Release build). Extra arguments are ignored.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

fail() {
    printf 'run-kelm.sh: %s\n' "$*" >&2
    exit 1
}

source "$root/scripts/install-deps.sh"
kelm_install_packages

if [ -n "${KELM_BUILD:-}" ]; then
    build="$(cd "$KELM_BUILD" 2>/dev/null && pwd)" || fail "KELM_BUILD=$KELM_BUILD: no such folder"
    [ -f "$build/CMakeCache.txt" ] || fail "KELM_BUILD=$build is not a configured build folder"
else
    build="$root/build/run"
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DKELM_TESTS=OFF -DKELM_BENCH=OFF >/dev/null || fail "configuring the build in $build failed"
fi
cmake --build "$build" --target Kelm_run Kelm_gen kelm DOVPCC kelm_hw_dovpcc || fail "building in $build failed"

# The settings dialog cannot open without a settings file; the first one comes from here.
settings_dir="${HOME:-/root}/.kelm"
settings_file="$settings_dir/KELM.ini"
if [ ! -e "$settings_file" ]; then
    mkdir -p "$settings_dir" || fail "cannot make $settings_dir"
    printf 'Kelm Output file \r\nCreated:%s \r\n[SampleRate]\r\n 49\r\n[LoopCount]\r\n 2\r\n[MemoryBlock]\r\n 0\r\n 8\r\n[Channelin]\r\n 1\r\n 1\r\n' \
        "$(date '+%m-%d-%Y %H:%M:%S')" >"$settings_file" || fail "cannot write $settings_file"
    echo "Put a first settings file at $settings_file"
fi

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ] || [ -n "${QT_QPA_PLATFORM:-}" ]; then
    cd "$root"
    exec "$build/bin/Kelm_run"
fi

# No display: the same measurement from the command line.
kelm="$build/bin/kelm"
out="$build/measurement"
rate=10.24     # kHz, a text of the rate list
tone=1000      # Hz: the corner of the simulated card's RC low-pass between channels A and B

exit_reason() {
    case "$1" in
        1) echo "a file could not be read or written" ;;
        2) echo "a usage error or a refused input" ;;
        3) echo "no card" ;;
        4) echo "interrupted" ;;
        *) echo "an unexpected failure" ;;
    esac
}

# Runs one kelm command; on failure names the step, the command and what its exit status means.
run_kelm() {
    local step="$1" status=0
    shift
    "$kelm" "$@" || status=$?
    [ "$status" -eq 0 ] || fail "$step failed: kelm $* exited with $status ($(exit_reason "$status"))"
}

# A frequency with one decimal, whatever the locale.
hz() {
    LC_ALL=C awk -v x="$1" 'BEGIN { if (x == "") printf "?"; else printf "%.1f", x }'
}

# The value of one number field of a flat JSON object.
json_number() {
    sed -n "s/.*\"$1\"[[:space:]]*:[[:space:]]*\\([-+0-9.eE]*\\).*/\\1/p" "$2"
}

echo
echo "No display, so no window: running a whole measurement with kelm instead."
mkdir -p "$out" || fail "cannot make $out"
echo "-- The card"
run_kelm "finding the card" info
echo "-- A ${tone} Hz sine at ${rate} kHz, measured"
run_kelm "making the waveform" gen sine --freq "$tone" --rate "$rate" --amp 16000 -o "$out/input.csv"
run_kelm "the measurement" measure --wave "$out/input.csv" --rate "$rate" --channels a,b \
    -o "$out/default.csv"
echo "-- The frequency response, 20 Hz to 4 kHz"
run_kelm "the frequency response" bode --rate "$rate" --from 20 --to 4000 --points 40 \
    --mode single -o "$out/bode.csv" --json >"$out/bode.json"

for file in input.csv default.csv bode.csv bode.json; do
    [ -s "$out/$file" ] || fail "kelm reported success but left no $out/$file"
done

# Channel B over channel A at the tone, from the middle of the recording (past the start).
ratio="$(LC_ALL=C awk -F, '
    { sub(/\r$/, "") }
    /^\[Data\]/ { data = 1; next }
    data && ++n > 2048 && n <= 6144 {
        a = $2 + 0; b = $3 + 0
        if (n == 2049) { a_lo = a_hi = a; b_lo = b_hi = b }
        if (a < a_lo) a_lo = a; if (a > a_hi) a_hi = a
        if (b < b_lo) b_lo = b; if (b > b_hi) b_hi = b
    }
    END {
        if (a_hi > a_lo && b_hi > b_lo) {
            r = (b_hi - b_lo) / (a_hi - a_lo)
            printf "%.3f (%.1f dB)", r, 20 * log(r) / log(10)
        } else printf "not measurable (a channel recorded no signal)"
    }' "$out/default.csv")"
corner="$(json_number corner_hz "$out/bode.json")"
minus3="$(json_number minus3db_hz "$out/bode.json")"
points="$(json_number points "$out/bode.json")"
flagged="$(json_number flagged "$out/bode.json")"
[ -n "$corner" ] || fail "no fitted corner in $out/bode.json"

cat <<SUMMARY

Results in $out:
  input.csv    the waveform sent to the card: a ${tone} Hz sine at ${rate} kHz
  default.csv  the results file: output channel, channel A, channel B
  bode.csv     the frequency response: ${points:-?} points, ${flagged:-?} flagged (signal-to-noise under 20 dB)
  bode.json    its summary

Summary: fitted corner $(hz "$corner") Hz, -3 dB at $(hz "$minus3") Hz (the simulated card's circuit is an RC low-pass at 1 kHz);
channel B / channel A at ${tone} Hz: $ratio.

To open the windows (Kelm_run, Kelm_gen, the Bode view), run this command again from a desktop
session, or on this machine under a virtual X server:
    xvfb-run -a bash scripts/run-kelm.sh
SUMMARY
