#!/usr/bin/env bash
# Makes the Windows zip with CPack into a scratch folder and checks what a player unpacks:
# one folder holding exactly kestrow.exe (the build's engine, stripped, needing no DLL that
# Windows itself lacks), README.txt, WINDOWS.txt and LICENSE.txt, the texts with Windows line
# ends and their lines as in the sources.
# VERSION is the project's release number, which the zip's name carries.
# usage: zip_contents_test.sh CMAKE CPACK OBJDUMP BUILD_DIR SOURCE_DIR VERSION
set -u
if [ $# -ne 6 ]; then
  echo "usage: $0 CMAKE CPACK OBJDUMP BUILD_DIR SOURCE_DIR VERSION" >&2
  exit 2
fi
cmake=$1
cpack=$2
objdump=$3
build=$4
source=$5
version=$6
scratch=$(mktemp -d "${TMPDIR:-/tmp}/kestrow-zip.XXXXXX") || exit 2
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

if ! (cd "$build" && "$cpack" -G ZIP -B "$scratch/work" -D "CPACK_OUTPUT_FILE_PREFIX=$scratch/out" >"$scratch/cpack.log" 2>&1); then
  cat "$scratch/cpack.log"
  echo "FAIL: cpack -G ZIP"
  exit 1
fi
zips=("$scratch"/out/*.zip)
if [ ${#zips[@]} != 1 ] || [ "${zips[0]}" != "$scratch/out/kestrow-$version-windows-x86_64.zip" ]; then
  ls -l "$scratch/out"
  echo "FAIL: not one kestrow-$version-windows-x86_64.zip"
  exit 1
fi
zip=${zips[0]}
folder=$(basename "$zip" .zip)
if ! mkdir "$scratch/unpacked" || ! (cd "$scratch/unpacked" && "$cmake" -E tar xf "$zip"); then
  echo "FAIL: could not unpack $zip"
  exit 1
fi

listing=$(cd "$scratch/unpacked" && find . -type f | LC_ALL=C sort)
want=$(printf './%s/%s\n' "$folder" LICENSE.txt "$folder" README.txt "$folder" WINDOWS.txt \
  "$folder" kestrow.exe)
[ "$listing" = "$want" ] || fail "the zip holds '$listing', want '$want'"

unpacked=$scratch/unpacked/$folder
exe=$unpacked/kestrow.exe
if [ -f "$exe" ]; then
  [ "$(head -c 2 "$exe")" = MZ ] || fail "kestrow.exe is not a Windows program"
  [ "$(wc -c <"$exe")" -le "$(wc -c <"$build/kestrow.exe")" ] ||
    fail "kestrow.exe is larger than the build's"
  # The C and C++ runtimes and the thread library are linked in: only the system's own
  # kernel32 and C runtime are left to load.
  dlls=$("$objdump" -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr '[:upper:]' '[:lower:]' |
    LC_ALL=C sort -u | tr '\n' ' ')
  [ "$dlls" = "kernel32.dll msvcrt.dll " ] || fail "kestrow.exe loads the DLLs: $dlls"
fi
# The texts: the sources' lines, each ending in CR LF.
for pair in README.txt:README.md WINDOWS.txt:docs/WINDOWS.txt LICENSE.txt:LICENSE; do
  text=$unpacked/${pair%%:*}
  original=$source/${pair#*:}
  [ -f "$text" ] || continue
  sed 's/$/\r/' "$original" | cmp -s - "$text" ||
    fail "${pair%%:*} is not ${pair#*:} with CR LF line ends"
done
[ "$failures" = 0 ] || exit 1
echo "$(basename "$zip"): $(wc -c <"$zip") bytes, kestrow.exe $(wc -c <"$exe") bytes"
