#!/usr/bin/env bash
# Checks what a user installs, from a build folder that holds every program (the test command
# passes its Release build): `cmake --install` into a temporary prefix and the installed kelm
# finding the installed simulated card; the menu entries, metainfo and manual page; the Debian
# packages' contents and dependencies, kelm-hw's maintainer scripts against stand-ins, the
# programs of the unpacked package and python3-kelm's package driving its kelm serve; and the run
# command without a display.
# Usage: scripts/test-install.sh BUILD_FOLDER
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:?usage: test-install.sh BUILD_FOLDER}" && pwd)"

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

fail() {
    printf 'test-install.sh: %s\n' "$*" >&2
    exit 1
}

# The settings file the run command puts in place, for kelm measure in a clean folder.
write_settings() {
    printf 'Kelm Output file \r\nCreated:01-01-2026 00:00:00 \r\n[SampleRate]\r\n 49\r\n[LoopCount]\r\n 2\r\n[MemoryBlock]\r\n 0\r\n 8\r\n[Channelin]\r\n 1\r\n 1\r\n' >"$1"
}

# Runs the kelm of an installed tree ($1) in a clean folder: it must report the simulated card
# of that tree, and make and measure a waveform file.
check_installed_kelm() {
    local tree="$1" work="$scratch/work-$RANDOM"
    mkdir -p "$work"
    local info
    info="$(cd "$work" && "$tree/bin/kelm" info --json)" || fail "$tree/bin/kelm info failed"
    echo "$info"
    local library
    library="$(sed -n 's/.*"library"[[:space:]]*:[[:space:]]*"\([^"]*\)".*/\1/p' <<<"$info")"
    case "$library" in
        "$tree"/*/kelm/libDOVPCC.so) ;;
        *) fail "the kelm installed in $tree used $library, not the simulated card installed beside it" ;;
    esac
    write_settings "$work/KELM.ini"
    (cd "$work" && "$tree/bin/kelm" gen sine --freq 1000 --rate 10.24 --amp 16000 -o input.csv &&
        "$tree/bin/kelm" measure --wave input.csv --settings KELM.ini -o default.csv) ||
        fail "the kelm installed in $tree could not make and measure a waveform"
    local lines
    lines="$(grep -c '' "$work/default.csv")"
    [ "$lines" -eq $((13 + 8192)) ] || fail "the results file has $lines lines, not 8205"
    echo "kelm measure in $tree: $work/default.csv, $lines lines"
}

# kelm-hw's postinst and prerm, run as dpkg runs them but against stand-ins for getent, addgroup,
# udevadm, dkms and uname that log their calls: this machine's groups, devices and modules are
# never touched.
check_maintainer_scripts() {
    local control="$scratch/hw-control" stand_ins="$scratch/stand-ins" log="$scratch/stand-ins.log"
    dpkg-deb -e "$1" "$control"
    [ -x "$control/postinst" ] && [ -x "$control/prerm" ] || fail "package kelm-hw lacks postinst or prerm"
    grep -q '@DRIVER_VERSION@' "$control/postinst" "$control/prerm" && fail "kelm-hw's scripts name no driver version"
    mkdir -p "$stand_ins"
    for command in getent addgroup udevadm dkms uname; do
        printf '#!/bin/sh\necho "%s $*" >>"%s"\n' "$command" "$log" >"$stand_ins/$command"
    done
    # getent finds the group when KELM_GROUP_EXISTS is set; dkms install fails when
    # KELM_DKMS_FAILS is set, as it does without kernel headers.
    printf 'test -n "$KELM_GROUP_EXISTS"\n' >>"$stand_ins/getent"
    printf 'if [ "$1" = install ] && [ -n "$KELM_DKMS_FAILS" ]; then exit 10; fi\n' >>"$stand_ins/dkms"
    # A kernel release that is not this machine's, so the hint is seen to ask uname.
    printf 'echo 6.1.0-99-kelmtest\n' >>"$stand_ins/uname"
    chmod +x "$stand_ins"/*
    local version  # the driver's, from the folder its sources go to
    version="$(dpkg-deb -c "$1" | grep -o '/usr/src/kelm_cs-[^/]*' | head -n 1)"
    version="${version#/usr/src/kelm_cs-}"
    [ -n "$version" ] || fail "package kelm-hw has no driver sources"

    local out
    : >"$log"
    out="$(PATH="$stand_ins:$PATH" "$control/postinst" configure 2>&1)" || fail "postinst configure failed: $out"
    grep -qx 'addgroup --system kelm' "$log" || fail "postinst made no group kelm: $(cat "$log")"
    # The rule must reach a card that was bound before the package came.
    grep -qx 'udevadm trigger --subsystem-match=misc --action=change' "$log" ||
        fail "postinst does not apply the udev rule to existing device files: $(cat "$log")"
    grep -q "^dkms add -m kelm_cs -v $version" "$log" || fail "postinst added no driver $version to DKMS: $(cat "$log")"
    grep -q "^dkms install -m kelm_cs -v $version" "$log" || fail "postinst built no driver: $(cat "$log")"
    grep -q 'usermod -a -G kelm' <<<"$out" || fail "postinst does not say how to let a user at the card: $out"

    : >"$log"
    out="$(KELM_GROUP_EXISTS=1 KELM_DKMS_FAILS=1 PATH="$stand_ins:$PATH" "$control/postinst" configure 2>&1)" ||
        fail "postinst fails when the driver cannot be built: $out"
    grep -q '^addgroup' "$log" && fail "postinst made the group kelm again"
    grep -q "dkms install kelm_cs/$version" <<<"$out" || fail "postinst does not say how to build the driver later: $out"
    grep -q "install linux-headers-6.1.0-99-kelmtest," <<<"$out" ||
        fail "postinst does not name the running kernel's headers package: $out"

    for step in remove upgrade; do
        : >"$log"
        PATH="$stand_ins:$PATH" "$control/prerm" "$step" || fail "prerm $step failed"
        grep -q "^dkms remove -m kelm_cs -v $version --all" "$log" || fail "prerm $step left the driver in DKMS: $(cat "$log")"
    done
    echo "kelm-hw's postinst and prerm: group, DKMS add, build and removal as expected"
}

# The Python package of python3-kelm ($2, unpacked) against the kelm serve of an installed tree
# ($1): it imports from where the package put it and answers *IDN? through PyVISA; SIGTERM ends
# the server with status 0.
check_installed_python() {
    local tree="$1" packages="$2" work="$scratch/serve-$RANDOM"
    mkdir -p "$work"
    (cd "$work" && exec "$tree/bin/kelm" serve --port 0 2>"$work/serve.log") &
    local server=$!
    local port=""
    for _ in $(seq 100); do
        port="$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$work/serve.log")"
        [ -n "$port" ] && break
        sleep 0.1
    done
    [ -n "$port" ] || { kill "$server"; fail "kelm serve of $tree did not listen: $(cat "$work/serve.log")"; }
    local answer
    answer="$(PYTHONPATH="$packages" /usr/bin/python3 -W ignore -c '
import sys, kelm
assert kelm.__file__.startswith(sys.argv[2]), kelm.__file__
with kelm.Instrument("TCPIP::127.0.0.1::%s::SOCKET" % sys.argv[1]) as card:
    print(card.idn)' "$port" "$packages")" || { kill "$server"; fail "the package kelm could not ask kelm serve"; }
    kill -TERM "$server"
    local status=0
    wait "$server" || status=$?
    [ "$status" -eq 0 ] || fail "kelm serve ended with $status on SIGTERM"
    [ "$answer" = "Kelm,Waveform Memory Card,simulated,1.0" ] || fail "*IDN? answered $answer"
    echo "python3-kelm: $answer, from kelm serve in $tree"
}

echo "-- cmake --install, component kelm"
prefix="$scratch/prefix"
cmake --install "$build" --prefix "$prefix" --component kelm >/dev/null
(cd "$prefix" && find . -type f | sort)
# Nothing installed may still point into the build folder (the build's RUNPATH above all).
if grep -rlF "$build/lib" "$prefix"; then fail "installed files name the build folder"; fi
for program in Kelm_run kelm; do
    runpath="$(readelf -d "$prefix/bin/$program" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')"
    case "$runpath" in
        '$ORIGIN/'*) echo "$program RUNPATH $runpath" ;;
        *) fail "$program has RUNPATH '$runpath', not one relative to \$ORIGIN" ;;
    esac
done
readelf -d "$prefix/bin/Kelm_gen" | grep -q RUNPATH && fail "Kelm_gen, which loads no library, has a RUNPATH"
check_installed_kelm "$prefix"

echo "-- Menu entries, metainfo, manual page"
for entry in "$prefix"/share/applications/*.desktop; do
    desktop-file-validate "$entry"
    exec_name="$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")"
    icon_name="$(sed -n 's/^Icon=//p' "$entry")"
    [ -x "$prefix/bin/$exec_name" ] || fail "$entry starts $exec_name, which is not installed"
    [ -f "$prefix/share/icons/hicolor/scalable/apps/$icon_name.svg" ] ||
        fail "$entry shows the icon $icon_name, which is not installed"
    grep -q '^Name\[ja\]=' "$entry" && grep -q '^Comment\[ja\]=' "$entry" ||
        fail "$entry has no Japanese name or comment"
    # English is the untranslated default, Japanese its [ja] translation.
    LC_ALL=C.UTF-8 grep -P '^(Name|GenericName|Comment|Keywords)=.*[\x{3000}-\x{9FFF}\x{FF00}-\x{FFEF}]' "$entry" &&
        fail "$entry has Japanese in an untranslated key"
    echo "$(basename "$entry"): valid, starts $exec_name"
done
[ "$(ls "$prefix"/share/applications/*.desktop | wc -l)" -eq 2 ] || fail "not two menu entries"
appstreamcli validate --no-net --strict "$prefix"/share/metainfo/*.metainfo.xml
grep -q '<summary xml:lang="ja">' "$prefix"/share/metainfo/*.metainfo.xml ||
    fail "the metainfo has no Japanese summary"
LC_ALL=C.UTF-8 grep -P '<(name|summary|p|li)>.*[\x{3000}-\x{9FFF}\x{FF00}-\x{FFEF}]' \
    "$prefix"/share/metainfo/*.metainfo.xml && fail "the metainfo has Japanese in an untranslated text"
# The windows' English translation, found by the installed programs beside them.
[ -f "$prefix/share/kelm/translations/kelm_en.qm" ] || fail "kelm_en.qm is not installed"
# A page must read cleanly in a session without any locale (LANG unset: plain ASCII, where a
# character troff cannot draw is a warning) as well as in the caller's and a UTF-8 one.
for page in "$prefix"/share/man/man1/*.1.gz; do
    for locale in POSIX C.UTF-8 caller; do
        if [ "$locale" = caller ]; then
            warnings="$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)"
        else
            warnings="$(env -u LANGUAGE LC_ALL="$locale" MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)"
        fi
        [ -z "$warnings" ] || fail "$(basename "$page") has formatting faults ($locale locale): $warnings"
    done
done
# The Japanese translations: installed, Japanese, and clean in a UTF-8 locale set here, whatever
# the caller's (ja_JP.UTF-8 too where it is generated).
ja_locales="C.UTF-8"
grep -qix 'ja_JP.utf8' <<<"$(locale -a 2>/dev/null)" && ja_locales="$ja_locales ja_JP.UTF-8"
for name in kelm Kelm_run Kelm_gen; do
    page="$prefix/share/man/ja/man1/$name.1.gz"
    [ -f "$page" ] || fail "the Japanese manual page $name.1 is not installed"
    LC_ALL=C.UTF-8 grep -qP '^\.SH .*[\x{3000}-\x{9FFF}]' <<<"$(zcat "$page")" ||
        fail "the Japanese manual page $name.1 has no Japanese headings"
    for locale in $ja_locales; do
        warnings="$(env -u LANGUAGE LC_ALL="$locale" MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)"
        [ -z "$warnings" ] || fail "ja/$name.1 has formatting faults ($locale locale): $warnings"
    done
done
echo "Japanese manual pages: kelm.1, Kelm_run.1, Kelm_gen.1 ($ja_locales)"
manual="$prefix/share/man/man1/kelm.1.gz"
# Every command of kelm --help, and every exit status, has its place in the manual page.
commands="$("$prefix/bin/kelm" --help | sed -n '/^Subcommands:/,$p' | awk 'NR > 1 && NF { print $1 }')"
[ -n "$commands" ] || fail "kelm --help lists no commands"
manual_text="$(zcat "$manual")"
exit_statuses="$(sed -n '/^\.SH EXIT STATUS/,/^\.SH /p' <<<"$manual_text")"
for command in $commands; do
    grep -q "^\.B $command\b" <<<"$manual_text" || fail "the manual page does not describe kelm $command"
done
for status in 0 1 2 3 4 5; do
    grep -q "^\.B $status$" <<<"$exit_statuses" || fail "the manual page does not explain exit status $status"
done
echo "kelm.1: commands $(echo $commands), exit statuses 0-5"

echo "-- cmake --install, component hw: the real card's library comes before the simulated card"
cmake --install "$build" --prefix "$prefix" --component hw >/dev/null
hw_library="$(find "$prefix" -path '*/kelm-hw/libDOVPCC.so')"
sim_library="$(find "$prefix" -path '*/kelm/libDOVPCC.so')"
if [ -n "$hw_library" ]; then
    status=0
    (cd "$scratch" && DOVPCC_DEVICE="$scratch/no-card" "$prefix/bin/kelm" info) \
        >"$scratch/hw-info.txt" 2>&1 || status=$?
    cat "$scratch/hw-info.txt"
    [ "$status" -eq 3 ] || fail "kelm info with the real card's library and no card exited $status, not 3"
    grep -q "$scratch/no-card" "$scratch/hw-info.txt" ||
        fail "kelm info did not answer from the real card's library (no word of its device file)"
    LD_LIBRARY_PATH="$(dirname "$sim_library")" "$prefix/bin/kelm" info --json | grep -qF "\"$sim_library\"" ||
        fail "LD_LIBRARY_PATH did not pick the simulated card before the real card's library"
    echo "real card's library first ($hw_library); LD_LIBRARY_PATH picks the simulated card"
else
    echo "no real card's library in this build"
fi

echo "-- Debian packages"
rm -f "$build"/*.deb
(cd "$build" && cpack -G DEB >/dev/null) || fail "cpack could not make the packages"
for deb in "$build"/*.deb; do
    echo "$(basename "$deb"):"
    dpkg-deb -f "$deb" Package Version Architecture Depends Recommends
    dpkg-deb -c "$deb"
done
deb="$(ls "$build"/kelm_*.deb)" || fail "no package kelm"
depends="$(dpkg-deb -f "$deb" Depends)"
for needed in libqt6widgets6 libqcustomplot2.1-qt6 qt6-qpa-plugins libstdc++6; do
    grep -q "$needed" <<<"$depends" || fail "package kelm does not depend on $needed"
done
grep -q '/usr/share/doc/kelm/copyright$' <<<"$(dpkg-deb -c "$deb")" || fail "package kelm has no copyright file"
# apt can install it here: every dependency is a package of this Debian release.
simulated="$(apt-get install --simulate "$deb" 2>&1)" || fail "apt cannot install $deb: $simulated"
grep -q '^Inst kelm ' <<<"$simulated" || fail "apt would not install $deb: $simulated"
hw_deb="$(ls "$build"/kelm-hw_*.deb 2>/dev/null || true)"
if [ -n "$hw_library" ]; then
    [ -n "$hw_deb" ] || fail "no package kelm-hw"
    hw_contents="$(dpkg-deb -c "$hw_deb")"
    for needed in '/kelm-hw/libDOVPCC.so$' '/usr/src/kelm_cs-[^/]*/dkms.conf$' \
        '/usr/src/kelm_cs-[^/]*/kelm_cs.c$' '/usr/lib/udev/rules.d/60-kelm.rules$' \
        '/usr/share/doc/kelm-hw/copyright$'; do
        grep -q "$needed" <<<"$hw_contents" || fail "package kelm-hw holds nothing matching $needed"
    done
    grep -q '/kelm/libDOVPCC.so$' <<<"$hw_contents" && fail "package kelm-hw holds the simulated card"
    # The postinst makes the group with addgroup, which a minimal system may lack.
    grep -qw adduser <<<"$(dpkg-deb -f "$hw_deb" Depends)" || fail "package kelm-hw does not depend on adduser"
    # DKMS leaves kernels without PC Card support alone instead of failing to build there.
    dpkg-deb -x "$hw_deb" "$scratch/hw-deb"
    grep -qx 'BUILD_EXCLUSIVE_CONFIG="CONFIG_PCMCIA"' "$scratch"/hw-deb/usr/src/kelm_cs-*/dkms.conf ||
        fail "kelm-hw's dkms.conf does not keep DKMS to kernels with CONFIG_PCMCIA"
    check_maintainer_scripts "$hw_deb"
fi
py_deb="$(ls "$build"/python3-kelm_*_all.deb)" || fail "no package python3-kelm"
py_contents="$(dpkg-deb -c "$py_deb")"
for needed in '/usr/lib/python3/dist-packages/kelm/__init__.py$' \
    '/usr/lib/python3/dist-packages/kelm/instrument.py$' \
    '/usr/lib/python3/dist-packages/kelm/pymeasure_driver.py$' \
    '/usr/share/doc/python3-kelm/copyright$'; do
    grep -q "$needed" <<<"$py_contents" || fail "package python3-kelm holds nothing matching $needed"
done
for needed in python3-pyvisa python3-pyvisa-py python3-numpy; do
    grep -qw "$needed" <<<"$(dpkg-deb -f "$py_deb" Depends)" || fail "package python3-kelm does not depend on $needed"
done
simulated="$(apt-get install --simulate "$py_deb" 2>&1)" || fail "apt cannot install $py_deb: $simulated"
grep -q '^Inst python3-kelm ' <<<"$simulated" || fail "apt would not install $py_deb: $simulated"
# The unpacked package works where it lies: its programs find its own simulated card.
dpkg-deb -x "$deb" "$scratch/deb"
check_installed_kelm "$scratch/deb/usr"
dpkg-deb -x "$py_deb" "$scratch/py-deb"
check_installed_python "$scratch/deb/usr" "$scratch/py-deb/usr/lib/python3/dist-packages"

echo "-- The run command without a display"
run_home="$scratch/home"
mkdir -p "$run_home"
rm -rf "$build/measurement"
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM HOME="$run_home" KELM_BUILD="$build" \
    bash "$root/scripts/run-kelm.sh" || fail "the run command failed without a display"
for file in default.csv bode.csv; do
    [ -s "$build/measurement/$file" ] || fail "the run command left no $build/measurement/$file"
done
[ -f "$run_home/.kelm/KELM.ini" ] || fail "the run command put no first settings file in place"
echo "Run command without a display: exit 0, results and frequency response in $build/measurement"
