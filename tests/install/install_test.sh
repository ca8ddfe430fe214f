#!/usr/bin/env bash
# Installs the build tree with `cmake --install` and checks what was installed: exactly the
# engine, kestrow-bench, the manual page and XBoard's plugin file, with the installed paths in
# the plugin file, under a prefix given at install time and under a DESTDIR staging root.
# Then the installed programs are run from outside the build tree, and the manual page is
# rendered. VERSION is the project's release number, which `kestrow --version` and the manual
# page's header must show.
#
# usage: install_test.sh CMAKE BUILD_DIR SOURCE_DIR PREFIX VERSION
#
# PREFIX is emptied and left holding the installation, for the tests that use it. Exits 0
# when everything checks out, 1 otherwise, 2 on bad usage.
set -u

if [ $# -ne 5 ]; then
  echo "usage: $0 CMAKE BUILD_DIR SOURCE_DIR PREFIX VERSION" >&2
  exit 2
fi
cmake=$1
build=$(readlink -f "$2")
source=$(readlink -f "$3")
prefix=$4
version=$5

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

scratch=$(mktemp -d "${TMPDIR:-/tmp}/kestrow-install.XXXXXX") || exit 2
# Each install rewrites the build tree's install_manifest.txt. The one of the user's own last
# install is put back at the end, so that it still lists what to remove.
manifest=$build/install_manifest.txt
if [ -f "$manifest" ]; then
  cp -p "$manifest" "$scratch/user_manifest" || exit 2
fi
restore() {
  if [ -f "$scratch/user_manifest" ]; then
    cp -p "$scratch/user_manifest" "$manifest"
  else
    rm -f "$manifest"
  fi
  rm -rf "$scratch"
}
trap restore EXIT

# The files an installation holds, relative to its prefix.
installed_files="bin/kestrow
bin/kestrow-bench
share/games/plugins/xboard/kestrow.eng
share/man/man6/kestrow.6"

# check_tree ROOT PREFIX: the installation under ROOT (the prefix itself, or a staging
# directory) for an engine that will live in PREFIX.
check_tree() {
  local root=$1 final=$2 found expected
  found=$(cd "$root" && find . -type f -o -type l | sed 's|^\./||' | sort)
  if [ "$found" != "$installed_files" ]; then
    fail "installed into $root:"$'\n'"$found"$'\n'"expected:"$'\n'"$installed_files"
    return
  fi
  for program in bin/kestrow bin/kestrow-bench; do
    [ -x "$root/$program" ] || fail "$root/$program is not executable"
  done
  cmp -s "$source/docs/kestrow.6" "$root/share/man/man6/kestrow.6" ||
    fail "$root/share/man/man6/kestrow.6 differs from docs/kestrow.6"
  expected=$(printf 'plugin spec 0.0\n%s/bin/kestrow --thinking\nchess\n_' "$final")
  found=$(cat "$root/share/games/plugins/xboard/kestrow.eng"; echo _)
  [ "$found" = "$expected" ] ||
    fail "kestrow.eng for prefix $final reads:"$'\n'"${found%_}"$'\n'"expected:"$'\n'"${expected%_}"
  # What `cmake --install` recorded, for packagers and for uninstalling: the final paths.
  found=$(sort "$manifest")
  expected=$(printf '%s\n' "$installed_files" | sed "s|^|$final/|" | sort)
  [ "$found" = "$expected" ] || fail "install_manifest.txt lists:"$'\n'"$found"
}

# install_into LABEL PREFIX_ARGUMENT [DESTDIR]; the log is kept as install-LABEL.log
install_into() {
  local label=$1 prefix_argument=$2 destdir=${3:-}
  echo "== install ($label): --prefix '$prefix_argument'${destdir:+ with DESTDIR=$destdir}"
  if ! env ${destdir:+DESTDIR="$destdir"} "$cmake" --install "$build" --prefix "$prefix_argument" \
    >"$scratch/install-$label.log" 2>&1; then
    fail "cmake --install ($label) failed:"
    cat "$scratch/install-$label.log"
    return 1
  fi
}

# A prefix chosen at install time, given with a trailing slash.
rm -rf "$prefix"
mkdir -p "$prefix" || exit 2
prefix=$(readlink -f "$prefix")
install_into trailing-slash "$prefix/" && check_tree "$prefix" "$prefix"

# A package build: the files go under the staging root, the plugin file names the real prefix.
staging=$scratch/stage
install_into staged /opt/kestrow "$staging" &&
  check_tree "$staging/opt/kestrow" /opt/kestrow
[ -e /opt/kestrow/share/games/plugins/xboard/kestrow.eng ] &&
  fail "a DESTDIR install wrote outside its staging root"

# XBoard cannot start an engine whose path holds a blank; the install says so, and still
# installs. The other installs say nothing of it.
# (CMake wraps its warnings, so the logs are read as one line each)
warns_of_blanks() {
  tr -s ' \n' '  ' <"$1" | grep -q -F 'a path with a blank in it'
}
for log in "$scratch"/install-*.log; do
  warns_of_blanks "$log" && fail "$(basename "$log"): an install without blanks warned of blanks"
done
blank_prefix="$scratch/with blank"
install_into blank "$blank_prefix" && check_tree "$blank_prefix" "$blank_prefix"
warns_of_blanks "$scratch/install-blank.log" ||
  fail "installing into '$blank_prefix' gave no warning that XBoard cannot start it"

# The last install into PREFIX must be the one left behind.
install_into again "$prefix" && check_tree "$prefix" "$prefix"

# The installed engine, started from elsewhere, speaks the protocol and plays: it writes its
# feature block on "protover 2" and answers White's first move, and it does all that exactly
# as the engine in the build tree does.
session=$'xboard\nprotover 2\nnew\nusermove e2e4\nping 1\nquit\n'
installed_reply=$(cd "$scratch" && printf '%s' "$session" | "$prefix/bin/kestrow")
status=$?
[ "$status" -eq 0 ] || fail "installed kestrow exited with status $status"
built_reply=$(cd "$scratch" && printf '%s' "$session" | "$build/kestrow")
for line in 'feature usermove=1' 'feature reuse=0' 'feature done=1' 'pong 1'; do
  printf '%s\n' "$installed_reply" | grep -q -x -F "$line" ||
    fail "installed kestrow did not write \"$line\""
done
printf '%s\n' "$installed_reply" | grep -q -x -E 'move [a-h][1-8][a-h][1-8]' ||
  fail "installed kestrow did not answer e2e4 with a move"
[ "$installed_reply" = "$built_reply" ] ||
  fail "installed and built engines answer differently:"$'\n'"$installed_reply"$'\n---\n'"$built_reply"

# The release number from its one place, the project's version.
shown=$("$prefix/bin/kestrow" --version </dev/null)
status=$?
if [ "$status" -ne 0 ] || [ "$shown" != "Kestrow $version" ]; then
  fail "installed kestrow --version wrote '$shown' with status $status, not 'Kestrow $version'"
fi
# The manual page names the release in its header and under --version: that number only.
named=$(grep -o -E 'Kestrow [0-9]+(\.[0-9]+)+' "$source/docs/kestrow.6" | LC_ALL=C sort -u)
[ "$named" = "Kestrow $version" ] ||
  fail "kestrow.6 names the releases '$named', not only Kestrow $version"

perft=$(cd "$scratch" && "$prefix/bin/kestrow-bench" perft startpos 3)
printf '%s\n' "$perft" | grep -q -x 'nodes: 8902' ||
  fail "installed kestrow-bench perft startpos 3 printed:"$'\n'"$perft"

# The manual page renders without warnings and covers what a user of the engine looks for:
# every command the engine knows and the lines it writes at the end of a game. It is read in
# ASCII and on lines too long to break, so that no word is hyphenated or split.
if command -v man >/dev/null; then
  page=$(LC_ALL=C MANWIDTH=1000 man --warnings -l "$prefix/share/man/man6/kestrow.6" 2>"$scratch/man.err")
  if [ -s "$scratch/man.err" ] || [ -z "$page" ]; then
    fail "man does not render kestrow.6 cleanly:"$'\n'"$(cat "$scratch/man.err")"
  fi
  for heading in NAME SYNOPSIS DESCRIPTION 'EXIT STATUS' 'EXAMPLES?' 'SEE ALSO'; do
    printf '%s\n' "$page" | grep -q -x -E "$heading" || fail "kestrow.6 has no section $heading"
  done
  # The command tables of both protocols: {"word", handler} and {"word", handler, flag}.
  commands=$(grep -h -o -E '\{"[^" :]+", *[a-zA-Z]+(, *(true|false))?\}' \
    "$source/src/front/cecp.cpp" "$source/src/front/uci.cpp" |
    sed -E 's/^\{"([^"]+)".*/\1/')
  [ -n "$commands" ] || fail "no command table found in src/front/cecp.cpp"
  grep -q -x ucinewgame <<<"$commands" || fail "no command table found in src/front/uci.cpp"
  while read -r word; do
    printf '%s\n' "$page" | grep -q -w -F -- "$word" || fail "kestrow.6 does not mention \"$word\""
  done <<<"$commands"
  for line in '1-0 (White wins)' '0-1 (Black wins)' '1/2-1/2 (Draw game)' 'Illegal move:' \
    'Error (unrecognized move):' 'Error (unknown command):'; do
    printf '%s\n' "$page" | grep -q -F -- "$line" || fail "kestrow.6 does not show \"$line\""
  done
else
  echo "note: man is not installed, the manual page was not rendered"
fi

if [ "$failures" -ne 0 ]; then
  echo "install_test: $failures problem(s) found"
  exit 1
fi
echo "install_test: installation complete and working in $prefix"
