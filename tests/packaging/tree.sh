# Sourced by the packaging checks, after namespace.sh and texts.sh and with
# the pair of hosts made: check_tree checks a Linux tree as a user gets it, installed or
# unpacked. The layout comes from the caller's libdir, includedir, bindir,
# datadir and docdir, relative to the tree's prefix; source and version from
# its arguments; work is its scratch folder. CORVID_PROGRAM_CFLAGS, if set,
# are the extra flags that a program built against the tree needs.

# check_tree NAME TOP: TOP is the tree's prefix as it lies on this machine.
check_tree() {
  name=$1 top=$2
  for file in "$libdir/libcorvid.so" "$libdir/libcorvid-trace.so" \
    "$includedir/corvid.h" "$libdir/pkgconfig/corvid.pc" \
    "$datadir/corvid/wireshark/corvid.lua" "$docdir/LICENSE" \
    "$docdir/README.md" "$docdir/USERS.txt" "$docdir/ACROSS-INTERNET.md" \
    "$docdir/ACROSS-SITES.md" "$docdir/NEWS.md"; do
    [ -f "$top/$file" ] || fail "$name: not there: $file"
  done
  [ -x "$top/$bindir/corvid-host" ] || fail "$name: not a program: $bindir/corvid-host"
  for file in "include/corvid.h:$includedir/corvid.h" "LICENSE:$docdir/LICENSE" \
    "tools/wireshark/corvid.lua:$datadir/corvid/wireshark/corvid.lua"; do
    cmp -s "$source/${file%%:*}" "$top/${file#*:}" ||
      fail "$name: ${file#*:} is not the source's ${file%%:*}"
  done
  check_news "$name: $docdir/NEWS.md" "$top/$docdir/NEWS.md" "$version"
  for file in README.md docs/ACROSS-INTERNET.md docs/ACROSS-SITES.md NEWS.md; do
    check_shipped "$name: $docdir/$(basename "$file")" "$source/$file" \
      "$top/$docdir/$(basename "$file")"
  done
  check_links "$name: $docdir" "$top/$docdir"
  check_source_names "$name: $docdir" "$top/$docdir" "$top" "$source"
  grep -q "^corvid $version for Linux" "$top/$docdir/USERS.txt" ||
    fail "$name: $docdir/USERS.txt does not name version $version"
  check_title "$name: $docdir/USERS.txt" "$top/$docdir/USERS.txt"
  check_program "$name" "$top"
  check_tool "$name" "$top"
}

# A program built with the tree's pkg-config flags runs with its library.
check_program() {
  pc_path="$2/$libdir/pkgconfig"
  found=$(PKG_CONFIG_PATH=$pc_path pkg-config --modversion corvid) ||
    fail "$1: pkg-config finds no corvid"
  [ "$found" = "$version" ] || fail "$1: pkg-config gives version $found, not $version"
  flags=$(PKG_CONFIG_PATH=$pc_path pkg-config --cflags --libs corvid) ||
    fail "$1: pkg-config --cflags --libs corvid failed"
  # shellcheck disable=SC2086 # the flags are words
  cc -std=c99 -Wall -Wextra -Werror ${CORVID_PROGRAM_CFLAGS:-} -o "$work/tiny-$1" \
    "$source/tests/packaging/tiny.c" $flags ||
    fail "$1: a program did not build with: $flags"
  answer=$(LD_LIBRARY_PATH="$2/$libdir" ip netns exec "$pkg_host" "$work/tiny-$1") ||
    fail "$1: the program built against it did not run"
  [ "$answer" = "initialise 1 connection 0" ] || fail "$1: the program said: $answer"
}

# The tree's corvid-host finds the tree's library by itself, and hears
# a peer, the same tool checking at the same time.
check_tool() {
  check="'$2/$bindir/corvid-host' --check --seconds $Check_Seconds"
  check_both "$1" "$check" "$check"
}
