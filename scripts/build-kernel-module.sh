#!/usr/bin/env bash
# Builds the kelm_cs kernel module (src/hw/kernel) out of tree against Debian 12's kernel headers
# (linux-headers-amd64), with warnings as errors. The headers' own version is used, never the
# running kernel's. This proves that the module compiles for Debian 12's kernel, not that it works:
# nothing here loads it (and nothing may: these machines must never touch real I/O ports).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

headers="$(find /usr/src -maxdepth 1 -type d -name 'linux-headers-*-amd64' | sort -V | tail -n 1)"
if [ -z "$headers" ]; then
    echo "No Debian kernel headers in /usr/src: install linux-headers-amd64." >&2
    exit 1
fi

# Kbuild writes its objects beside the sources, so the module is built from a copy under build/.
out="$root/build/kernel"
rm -rf "$out"
mkdir -p "$out"
cp "$root/src/hw/kernel/Kbuild" "$root/src/hw/kernel/kelm_cs.c" "$out/"
make -s -C "$headers" M="$out" W=1 KCFLAGS=-Werror modules
test -f "$out/kelm_cs.ko"
echo "kelm_cs.ko built against ${headers##*/linux-headers-} (compiled only, never loaded)"
