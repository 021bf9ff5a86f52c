#!/usr/bin/env bash
# Takes the README's screenshots anew (not run by CI): every window of Kelm_run and Kelm_gen in a
# state worth showing, under a virtual X server (xvfb-run) with a 1920 x 1080 screen, with the
# simulated card. Japanese at scale 1 gives docs/images/<window>.png, English at scale 1
# docs/images/<window>_en.png, and the Bode window in Japanese at scale 2
# docs/images/bode_window_scale2.png. The data shown are made with kelm first: a 1 kHz sine
# measured into a results file, two reference curves of other circuits of the simulated card
# (an RC low-pass at 800 Hz and a second-order low-pass at 1.5 kHz), and a limit mask.
# KELM_BUILD names an existing configured build folder with the tests on (default: build/shots,
# configured here). Look at the pictures before committing them.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

fail() {
    printf 'take-screenshots.sh: %s\n' "$*" >&2
    exit 1
}

command -v xvfb-run >/dev/null || fail "xvfb-run is missing (Debian package xvfb)"
if [ -n "${KELM_BUILD:-}" ]; then
    build="$(cd "$KELM_BUILD" 2>/dev/null && pwd)" || fail "KELM_BUILD=$KELM_BUILD: no such folder"
else
    build="$root/build/shots"
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELM_TESTS=ON \
        -DKELM_BENCH=OFF >/dev/null || fail "configuring the build in $build failed"
fi
cmake --build "$build" --target window_screenshots kelm DOVPCC kelm_ui ||
    fail "building in $build failed"

out="$root/docs/images"
data="$(mktemp -d)"
trap 'rm -rf "$data"' EXIT
# Nothing of the user's own settings or window places reaches the pictures.
export HOME="$data/home"
mkdir -p "$HOME"
# A sanitizer build reports the toolkit's leftovers at exit; they are no concern here.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}"
kelm="$build/bin/kelm"

# The settings file as the run command puts it in place: 10.24 kHz, two loops, blocks 0 to 8.
printf 'Kelm Output file \r\nCreated:12-14-2026 10:30:00 \r\n[SampleRate]\r\n 49\r\n[LoopCount]\r\n 2\r\n[MemoryBlock]\r\n 0\r\n 8\r\n[Channelin]\r\n 1\r\n 1\r\n' \
    >"$data/KELM.ini"
mkdir -p "$HOME/.kelm"
cp "$data/KELM.ini" "$HOME/.kelm/KELM.ini"
"$kelm" gen sine --freq 1000 --rate 10.24 --amp 16000 -o "$data/input.csv" ||
    fail "kelm gen failed"
"$kelm" measure --wave "$data/input.csv" --rate 10.24 --channels a,b -o "$data/default.csv" ||
    fail "kelm measure failed"
# The reference curves: other circuits on the simulated card, through its model file.
reference() {
    local name="$1" model="$2"
    printf '%b' "$model" >"$data/$name.model"
    DOVPCC_SIM_MODEL="$data/$name.model" "$kelm" bode --rate 10.24 --from 20 --to 4000 \
        --points 40 --mode single -o "$data/ref_$name.csv" || fail "kelm bode for $name failed"
}
reference rc_800hz 'dut = rc\ndut_hz = 800\n'
reference lowpass2_1500hz 'dut = lowpass2\ndut_hz = 1500\ndut_q = 0.9\n'
# A mask that the 1 kHz RC nearly keeps: flat to 300 Hz, then a falling band it leaves near 2 kHz.
printf 'frequency_hz,min_db,max_db\n20,-1,0.5\n300,-1.5,0.5\n1000,-4,-1.5\n2000,-8,-5.5\n4000,,-11\n' \
    >"$data/mask.csv"

shoot() {
    local language="$1" scale="$2" suffix="$3"
    shift 3
    KELM_LANGUAGE="$language" QT_SCALE_FACTOR="$scale" QT_QPA_PLATFORM=xcb \
        xvfb-run -a -s "-screen 0 1920x1080x24" \
        "$build/bin/window_screenshots" "$data" "$out" "$suffix" "$@" ||
        fail "the screenshots in $language at scale $scale failed"
}
mkdir -p "$out"
shoot ja 1 ""
shoot en 1 "_en"
shoot ja 2 "_scale2" bode_window
