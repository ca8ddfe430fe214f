#!/usr/bin/env bash
# The Debian package from start to end, as a player on Debian meets it: the package is lintian
# clean of errors and holds exactly Debian's layout for an engine; `apt-get install` installs
# it; the installed programs play and count exactly as recorded; `man kestrow` shows the
# page; XBoard finds Kestrow through its engine list and plays Fairy-Max with it; and
# `apt-get remove` takes every file away again.
#
# usage: deb_test.sh DEB SOURCE_DIR OUTPUT_DIR
#
# It installs a package on this machine, so it needs root, and it always removes the package
# again, on failure too. It refuses to run (exit 1) where a kestrow package or any of the
# package's files is already there, so that it never removes what it did not install. Exits 0
# when everything checks out, 1 otherwise, 2 on bad usage, and 77 (ctest's skip code) when not
# root or when apt-get, dpkg, lintian, man, file, xboard, xvfb-run or fairymax is missing.
set -u

if [ $# -ne 3 ]; then
  echo "usage: $0 DEB SOURCE_DIR OUTPUT_DIR" >&2
  exit 2
fi
deb=$(readlink -f "$1")
source=$(readlink -f "$2")
out=$3
if [ ! -f "$deb" ]; then
  echo "FAIL: no package $1 (cmake --workflow --preset deb builds it)" >&2
  exit 1
fi

# shellcheck source-path=SCRIPTDIR/../gui source=xboard_common.sh
. "$source/tests/gui/xboard_common.sh" || exit 2

if [ "$(id -u)" -ne 0 ]; then
  echo "SKIPPED: installing the package needs root"
  exit 77
fi
for tool in apt-get dpkg dpkg-deb lintian man file; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIPPED: $tool is not installed"
    exit 77
  fi
done
require_xboard_tools

# What the package holds: its files and links, with their modes, and where links point.
expected_contents="-rwxr-xr-x /usr/games/kestrow
-rwxr-xr-x /usr/games/kestrow-bench
-rw-r--r-- /usr/share/doc/kestrow/changelog.gz
-rw-r--r-- /usr/share/doc/kestrow/copyright
-rw-r--r-- /usr/share/games/plugins/xboard/kestrow.eng
lrwxrwxrwx /usr/share/man/man6/kestrow-bench.6.gz -> kestrow.6.gz
-rw-r--r-- /usr/share/man/man6/kestrow.6.gz"
packaged_paths=$(printf '%s\n' "$expected_contents" | awk '{ print $2 }')

package_state() {
  dpkg-query -W -f='${db:Status-Status}' kestrow 2>/dev/null || echo not-installed
}

# Nothing of an earlier kestrow may be on the machine: the test removes what it installs.
state=$(package_state)
if [ "$state" != not-installed ]; then
  echo "REFUSED: a kestrow package is already on this machine (state: $state); remove it first"
  exit 1
fi
while read -r path; do
  if [ -e "$path" ] || [ -L "$path" ]; then
    echo "REFUSED: $path is already there, and removing the package would delete it"
    exit 1
  fi
done <<<"$packaged_paths"

mkdir -p "$out" || exit 2
out=$(cd "$out" && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/kestrow-deb.XXXXXX") || exit 2
export DEBIAN_FRONTEND=noninteractive
# Other programs may be installing packages on the same machine: wait for dpkg's lock.
apt=(apt-get -y -q -o DPkg::Lock::Timeout=600)
installed=0
restore() {
  if [ "$installed" -eq 1 ] && [ "$(package_state)" != not-installed ]; then
    echo "== restoring the machine: purging kestrow"
    "${apt[@]}" purge kestrow </dev/null >"$scratch/purge.log" 2>&1 ||
      dpkg --purge kestrow >>"$scratch/purge.log" 2>&1 || {
      echo "FAIL: could not purge kestrow:"
      cat "$scratch/purge.log"
    }
  fi
  rm -rf "$scratch"
}
trap restore EXIT
trap 'exit 1' INT TERM HUP

echo "== lintian $(basename "$deb")"
# Exit status 2 is an error found, 1 lintian failing to check the package.
lintian --pedantic --display-info --fail-on error "$deb" >"$out/lintian.txt" 2>&1
status=$?
sed 's/^/   /' "$out/lintian.txt"
if [ "$status" -eq 2 ]; then
  fail "lintian reports errors:"$'\n'"$(grep -E '^E: ' "$out/lintian.txt")"
elif [ "$status" -ne 0 ]; then
  fail "lintian could not check the package (exit status $status)"
fi

echo "== the package's contents and fields"
contents=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { $2 = $3 = $4 = $5 = ""; print }' |
  sed -E 's/ +/ /g; s| \./| /|' | LC_ALL=C sort -k 2)
[ "$contents" = "$expected_contents" ] ||
  fail "the package holds:"$'\n'"$contents"$'\n'"expected:"$'\n'"$expected_contents"

version=$(sed -n '1s/^kestrow (\([^)]*\)).*/\1/p' "$source/packaging/changelog")
field() { dpkg-deb -f "$deb" "$1"; }
for pair in "Package=kestrow" "Version=$version" "Section=games" "Priority=optional" \
  "Architecture=$(dpkg --print-architecture)"; do
  [ "$(field "${pair%%=*}")" = "${pair#*=}" ] ||
    fail "field ${pair%%=*} is '$(field "${pair%%=*}")', expected '${pair#*=}'"
done
[ "$(basename "$deb")" = "kestrow_${version}_$(dpkg --print-architecture).deb" ] ||
  fail "the package file is called $(basename "$deb")"
field Maintainer | grep -q -E '^[^<>]+ <[^<>@ ]+@[^<>@ ]+>$' ||
  fail "Maintainer is '$(field Maintainer)', not a name and an address"
# dpkg-shlibdeps finds the C and C++ runtime libraries the programs link.
for library in libc6 'libstdc\+\+6'; do
  field Depends | grep -q -E "(^|, )$library \(>= [^)]+\)" ||
    fail "Depends ($(field Depends)) has no versioned ${library//\\/}"
done
[ "$(field Description | wc -l)" -ge 4 ] || fail "the Description has no long description"

dpkg-deb -x "$deb" "$scratch/unpacked" || fail "dpkg-deb -x failed"
unpacked=$scratch/unpacked
found=$(cat "$unpacked/usr/share/games/plugins/xboard/kestrow.eng"; echo _)
[ "$found" = $'plugin spec 0.0\n/usr/games/kestrow --thinking\nchess\n_' ] ||
  fail "kestrow.eng reads:"$'\n'"${found%_}"
for program in kestrow kestrow-bench; do
  file -b "$unpacked/usr/games/$program" | grep -q ', stripped' ||
    fail "/usr/games/$program is not stripped: $(file -b "$unpacked/usr/games/$program")"
done
# Compressed as gzip -9n does: no file name or time stamp in the header (flags and time all
# zero), and the best-compression mark.
for gz in usr/share/man/man6/kestrow.6.gz usr/share/doc/kestrow/changelog.gz; do
  header=$(od -A n -t x1 -N 10 "$unpacked/$gz" | tr -d ' \n')
  [[ $header == 1f8b0800000000000203 ]] || fail "$gz has the gzip header $header, not gzip -9n's"
done
gzip -dc "$unpacked/usr/share/man/man6/kestrow.6.gz" | cmp -s - "$source/docs/kestrow.6" ||
  fail "the packaged manual page is not docs/kestrow.6"
gzip -dc "$unpacked/usr/share/doc/kestrow/changelog.gz" | cmp -s - "$source/packaging/changelog" ||
  fail "the packaged changelog is not packaging/changelog"
cmp -s "$unpacked/usr/share/doc/kestrow/copyright" "$source/packaging/copyright" ||
  fail "the packaged copyright file is not packaging/copyright"

echo "== apt-get install $deb"
installed=1
if ! "${apt[@]}" install "$deb" </dev/null >"$out/install.log" 2>&1; then
  fail "apt-get install failed:"$'\n'"$(cat "$out/install.log")"
fi
[ "$(package_state)" = installed ] || fail "after apt-get install, kestrow is '$(package_state)'"
listed=$(dpkg -L kestrow 2>/dev/null)
while read -r path; do
  printf '%s\n' "$listed" | grep -q -x -F "$path" || fail "dpkg -L kestrow does not list $path"
  if [ -L "$unpacked$path" ]; then
    [ "$(readlink "$path")" = "$(readlink "$unpacked$path")" ] || fail "$path is not the packaged link"
  else
    cmp -s "$path" "$unpacked$path" || fail "$path is not the packaged file"
  fi
done <<<"$packaged_paths"

echo "== the installed programs"
session=$'xboard\nprotover 2\nnew\nusermove e2e4\nping 1\nquit\n'
reply=$(cd "$scratch" && printf '%s' "$session" | /usr/games/kestrow)
status=$?
[ "$status" -eq 0 ] || fail "kestrow exited with status $status"
for line in 'feature done=1' 'pong 1'; do
  printf '%s\n' "$reply" | grep -q -x -F "$line" || fail "installed kestrow did not write \"$line\""
done
printf '%s\n' "$reply" | grep -q -x -E 'move [a-h][1-8][a-h][1-8]' ||
  fail "installed kestrow did not answer e2e4 with a move:"$'\n'"$reply"
shown=$(/usr/games/kestrow --version </dev/null)
[ "$shown" = "Kestrow $version" ] ||
  fail "installed kestrow --version wrote '$shown', not the changelog's 'Kestrow $version'"
# The packaged build plays and counts exactly as the recorded bench.
bash "$source/tests/bench_golden_test.sh" /usr/games/kestrow-bench "$source/tests/golden" ||
  fail "the installed kestrow-bench differs from the recorded bench"

echo "== man kestrow"
for page in kestrow kestrow-bench; do
  where=$(man -w "$page" 2>&1)
  [ "$where" = /usr/share/man/man6/kestrow.6.gz ] || fail "man -w $page finds '$where'"
  shown=$(LC_ALL=C MANWIDTH=100 man "$page" 2>&1)
  rendered=$(LC_ALL=C MANWIDTH=100 man -l "$source/docs/kestrow.6" 2>&1)
  if [ -z "$shown" ] || [ "$shown" != "$rendered" ]; then
    fail "man $page does not show docs/kestrow.6:"$'\n'"$(printf '%s\n' "$shown" | head -5)"
  fi
done

echo "== XBoard: Kestrow from its engine list against Fairy-Max"
bash "$source/tests/gui/xboard_engine_list.sh" /usr "$out/xboard" ||
  fail "the installed engine did not play from XBoard's engine list"

echo "== apt-get remove kestrow"
if ! "${apt[@]}" remove kestrow </dev/null >"$out/remove.log" 2>&1; then
  fail "apt-get remove failed:"$'\n'"$(cat "$out/remove.log")"
fi
state=$(package_state)
[ "$state" = not-installed ] || [ "$state" = config-files ] ||
  fail "after apt-get remove, kestrow is '$state'"
while read -r path; do
  if [ -e "$path" ] || [ -L "$path" ]; then
    fail "$path is still there after apt-get remove"
  fi
done <<<"$packaged_paths"
[ -e /usr/share/doc/kestrow ] && fail "/usr/share/doc/kestrow is still there after apt-get remove"

echo "artefacts: $out"
if [ "$failures" -ne 0 ]; then
  echo "deb_test: $failures problem(s) found"
  exit 1
fi
echo "deb_test: the package is lintian clean of errors, installs, plays from XBoard's list and removes"
