# shellcheck shell=sh
# Sourced by the packaging checks: the texts a package ships, as a user
# reads them in the folder they came in.

# check_links NAME FOLDER: every text in FOLDER (*.md, *.txt) leads only to
# files there: each Markdown link to one beside it, each text file it names
# as code (`docs/USERS.txt`, which no link rewrites when it ships), and each
# guide or licence it names by file name (USERS.txt, ACROSS-SITES.md) is
# there too. The README is left out of the last: it tells what each package
# holds, the zip's files among them.
check_links() {
  for text in "$2"/*.md "$2"/*.txt; do
    [ -f "$text" ] || continue
    links=$(tr -d '\r' <"$text" | grep -o '\]([^)]*)' | sed 's/^](//; s/)$//; s/#.*//' |
      grep -v -e '^[a-z]*:' -e '^$' || true)
    links="$links $(tr -d '\r' <"$text" | grep -oE '`[^` ]*\.(md|txt)`' | tr -d '`' || true)"
    names=
    [ "$(basename "$text")" = README.md ] ||
      names=$(tr -d '\r' <"$text" | grep -oE '(^|[^A-Za-z0-9_./-])[A-Z][A-Z0-9_-]*\.(md|txt)' |
        sed 's/^[^A-Z]//' || true)
    for file in $links $names; do
      case $file in
        */*) fail "$1: $(basename "$text") leads to $file, not to a file beside it" ;;
      esac
      [ -f "$2/$file" ] || fail "$1: $(basename "$text") names $file, which is not beside it"
    done
  done
}

# check_shipped NAME SOURCE SHIPPED: SHIPPED is the source's text line by
# line, but for its links (and CR LF line ends), which lead where it ships.
check_shipped() {
  tr -d '\r' <"$3" | awk -v source="$2" -v name="$1" '
    { if ((getline wanted < source) <= 0) { print name ": longer than " source; bad = 1; exit }
      if (wanted !~ /\]\(/ && $0 != wanted) {
        print name ": line " NR " is \"" $0 "\", not \"" wanted "\""; bad = 1; exit } }
    END { if (!bad && (getline wanted < source) > 0) { print name ": shorter than " source; bad = 1 }
          exit bad }' >&2 || fail "$1 is not its source's text"
}

# check_news NAME NEWS VERSION: the release notes' newest release, their
# first heading of a release, is VERSION, the one the build gives.
check_news() {
  newest=$(tr -d '\r' <"$2" | sed -n 's/^## \([0-9][0-9.]*\)$/\1/p' | head -n 1)
  [ "$newest" = "$3" ] ||
    fail "$1 tells of ${newest:-no release} first, not of this one, $3"
}

# check_title NAME GUIDE: GUIDE's first line, its title, is underlined by
# its second, a line of = as long as the title.
check_title() {
  tr -d '\r' <"$2" | awk -v name="$1" '
    NR == 1 { title = $0 }
    NR == 2 { if ($0 !~ /^=+$/) { print name ": the title \"" title "\" is underlined by \"" $0 "\""; exit 1 }
              if (length($0) != length(title)) {
                print name ": the title \"" title "\" has " length(title) " characters, its underline " length($0); exit 1 }
              exit 0 }
    END { if (NR < 2) { print name ": no title and underline"; exit 1 } }' >&2 ||
    fail "$1 has no title underlined to its length"
}

# check_wine_line NAME TEXT VERSION: one line of TEXT tells a player of a
# Windows game under Wine that the game needs the Windows zip's corvid.dll.
check_wine_line() {
  tr -d '\r' <"$2" | grep -Eq "Windows game.* Wine .*corvid\.dll.*corvid-$3-win32\.zip" ||
    fail "$1 has no line that says a Windows game under Wine needs corvid.dll from corvid-$3-win32.zip"
}

# check_paths NAME TEXT TOP: each path into a tree that TEXT names
# (bin/..., /usr/share/...) is a file or folder of the tree at TOP.
check_paths() {
  for path in $(tr -d '\r' <"$2" |
    grep -oE '(^|[ (])(/usr/)?(bin|lib|include|share)/[A-Za-z0-9_./-]*[A-Za-z0-9_/]' |
    sed 's|^[ (]||; s|^/usr/||'); do
    [ -e "$3/$path" ] || fail "$1 names $path, which is not in the tree"
  done
}
