#!/usr/bin/env bash
# Builds kalmor for DOS: KALMOR.EXE and KALMIDX.EXE from the same core
# sources as the native programs, over the DOS host seam (platform/dos/),
# for a 386 or later in real mode (a PC, DOSBox, an emulator).  Writes a
# folder to copy to a DOS machine or to mount in DOSBox:
#
#     bash dos/build.sh [OUT]          (default: dos/dist)
#     dosbox -c "mount a dos/dist" -c "mount c dos/dist" -c "a:" -c "KALMOR.EXE"
#
#     OUT/KALMOR.EXE, OUT/KALMIDX.EXE, OUT/README.TXT,
#     OUT/KALMOR/KALMOR.TXT and OUT/KALMOR/KALMOR.IDX (the sample)
#
# Installs the packages it needs first (through sudo when not root).  A
# native build in build-dos/native (KALMOR_DOS_BUILD overrides build-dos)
# gives the generated tables, the list of each library's sources and the
# sample's index; the DOS objects are compiled with g++ -m16 into
# build-dos/obj.  The native builds never need any of this.
#
# The build fails when a directly named static lies past the first 64 KB
# (the link), or when the image holds a string instruction with 16-bit
# addressing (check_string_ops.py); it prints the near and far sizes.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/dos/dist}
build=${KALMOR_DOS_BUILD:-$root/build-dos}
. "$root/tools/deps.sh"
need_packages "${DOS_BUILD_PACKAGES[@]}"
dos=$root/platform/dos
native=$build/native
obj=$build/obj
mkdir -p "$obj"

cmake -S "$root" -B "$native" -DCMAKE_BUILD_TYPE=Release -DKALMOR_TESTS=OFF \
    -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
cmake --build "$native" -j"$(nproc)" --target hancodes hanscreen kalmidx >/dev/null

# The sources of the libraries each program links, as the native build
# compiles them (the screen reader, which serves the tests, is left out),
# and the program's entry.
sources() {
    python3 - "$native/compile_commands.json" "$@" <<'EOF'
import json, sys
commands = json.load(open(sys.argv[1]))
wanted = sys.argv[2:]
for c in commands:
    target = c["output"].split("CMakeFiles/")[-1].split(".dir/")[0] if "output" in c else \
        c["command"].split("CMakeFiles/")[-1].split(".dir/")[0]
    if target in wanted and not c["file"].endswith("screen_reader.cpp"):
        print(c["file"])
EOF
}
viewer_sources=$(sources hancodes hanscreen haninput dict dict_format settings viewer)
kalmidx_sources=$(sources dict_format kalmidx_core kalmidx)
seam_sources="$dos/files.cpp $dos/keyboard.cpp $dos/screen.cpp $dos/memory.cpp $dos/process.cpp $dos/libc.cpp"

# Every core file compiles unchanged as 386 code for real mode: 32-bit
# operations with the 66h/67h prefixes.  Copies are loops or the 32-bit
# ones of libc.cpp, never GCC's own string instructions; nothing needs a
# C library, exceptions or unwind tables.
FLAGS=(-m16 -march=i386 -Os -std=c++17 -ffreestanding -fno-exceptions -fno-rtti -fno-pic
       -fno-asynchronous-unwind-tables -fno-threadsafe-statics -fno-stack-protector
       -mstringop-strategy=loop -fno-tree-loop-distribute-patterns -ffunction-sections -fdata-sections
       -DKALMOR_DOS_HOST -I"$root" -I"$native/generated" -Wall -Wextra)

# Object of a source: its folder and name, so that two main.cpp differ.
object_of() {
    local rel=${1#"$root"/}
    rel=${rel#"$native"/}
    echo "$obj/$(echo "${rel%.cpp}" | tr / _).o"
}

# Everything is compiled each time: it takes seconds, and no object can
# be left from other sources or flags.
compile() { g++ "${FLAGS[@]}" -c "$1" -o "$(object_of "$1")"; }
export -f compile object_of
export root native obj
FLAGS_LINE=$(printf '%q ' "${FLAGS[@]}")
export FLAGS_LINE
printf '%s\n' $viewer_sources $kalmidx_sources $seam_sources "$root/frontends/dos/main.cpp" | sort -u |
    xargs -P "$(nproc)" -I{} bash -c 'eval "FLAGS=($FLAGS_LINE)"; compile "$1"' _ {}
gcc -m16 -c "$dos/start.S" -o "$obj/start.o"

# link NAME ENTRY SOURCES: the ELF image, its string-instruction check,
# the flat binary and the .EXE.
link() {
    local name=$1 entry=$2 objects=("$obj/start.o") s
    shift 2
    for s in "$entry" "$@" $seam_sources; do objects+=("$(object_of "$s")"); done
    ld -m elf_i386 -T "$dos/dos.ld" -nostdlib --gc-sections --no-warn-rwx-segments \
        -Map "$obj/$name.map" -o "$obj/$name.elf" "${objects[@]}"
    python3 "$dos/check_string_ops.py" "$obj/$name.elf"
    objcopy -O binary "$obj/$name.elf" "$obj/$name.bin"
    python3 "$dos/mz_header.py" "$obj/$name.elf" "$obj/$name.bin" "$obj/$name.EXE"
}
link KALMOR "$root/frontends/dos/main.cpp" $viewer_sources
link KALMIDX "$root/indexer/main.cpp" $(echo $kalmidx_sources | tr ' ' '\n' | grep -v '/indexer/main.cpp$')

# The folder is put together beside its place and then moved there.
mkdir -p "$(dirname "$out")"
out=$(cd "$(dirname "$out")" && pwd)/$(basename "$out")
next="$out.new"
rm -rf "$next"
mkdir -p "$next/KALMOR"
cp "$obj/KALMOR.EXE" "$obj/KALMIDX.EXE" "$next/"
cp "$root/sample/kalmor/kalmor.txt" "$next/KALMOR/KALMOR.TXT"
(mkdir -p "$next/index/kalmor" && cp "$root/sample/kalmor/kalmor.txt" "$next/index/kalmor/" &&
    cd "$next/index" && "$native/kalmidx" </dev/null >/dev/null)
mv "$next/index/kalmor/kalmor.idx" "$next/KALMOR/KALMOR.IDX"
rm -rf "$next/index"
sed 's/$/\r/' "$root/dos/README.TXT" >"$next/README.TXT"
rm -rf "$out"
mv "$next" "$out"
echo "The DOS programs are in $out"
