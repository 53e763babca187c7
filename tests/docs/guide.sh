# shellcheck shell=sh disable=SC2154 # source and work are the caller's
# Sourced by the docs scripts: how a guide's line is looked up and a block
# of it copied, as a reader copies it. They use $source, the source's top
# folder, and $work, a scratch folder.

fail() {
  echo "$0: $*" >&2
  exit 1
}

# documented GUIDE LINE: LINE, which GUIDE must hold as it stands.
documented() {
  grep -qF -- "$2" "$source/$1" || fail "$1 no longer says: $2"
  echo "ran from $1: $2" >&2
}

# first_page GUIDE LINE: LINE, as it stands, before GUIDE's first numbered
# step: on the page that a player reads to play, the rest being for when
# something goes wrong.
first_page() {
  awk '/^[0-9]+\. /{ exit } { print }' "$source/$1" | grep -qF -- "$2" ||
    fail "$1's first page no longer says: $2"
  echo "ran from $1's first page: $2" >&2
}

# guide_block GUIDE LINE FILE: the indented block of GUIDE that holds LINE,
# without its indent, into FILE.
guide_block() {
  awk -v key="$2" '
    function flush() { if (found && !done) { printf "%s", block; done = 1 } block = ""; cut = 0 }
    /^    / {
      if (!cut) cut = match($0, /[^ ]/)
      block = block substr($0, cut) "\n"
      if (index($0, key)) found = 1
      next
    }
    { flush() }
    END { flush() }' "$source/$1" >"$3"
  [ -s "$3" ] || fail "$1 no longer has a block with: $2"
  echo "ran from $1: the block with $2" >&2
}
