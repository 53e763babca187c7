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

# check_source_names NAME FOLDER TOP SOURCE: a file or folder of corvid's
# source (SOURCE) that a text in FOLDER names (`tests/vpn/`, scripts/test,
# the build-test folder of a ctest line), but which is neither beside the
# text nor in the package at TOP, is named where the text says it is "of
# corvid's source": in the sentence that names it, in the first sentence
# of its section (as a README's Layout may say it for all its folders), or,
# for an indented block, in the sentence that leads to it. A reader of the
# package then looks for it in the source, not beside the guide.
check_source_names() {
  tops=$(cd "$4" && find . -mindepth 1 -maxdepth 1 -type d ! -name '.*' | sed 's|^\./||' |
    tr '\n' '|')
  for text in "$2"/*.md "$2"/*.txt; do
    [ -f "$text" ] || continue
    unsaid=$(tr -d '\r' <"$text" | awk -v tops="${tops%|}" '
      function says(text) { return index(text, "of corvid'\''s source") > 0 }
      function names(text, covered,   path) {
        text = " " text
        while (match(text, "[^A-Za-z0-9_./-]((" tops "|build[A-Za-z0-9-]*)/[A-Za-z0-9_./-]*|build-[A-Za-z0-9-]+)")) {
          path = substr(text, RSTART + 1, RLENGTH - 1)
          text = substr(text, RSTART + RLENGTH)
          sub(/[.]+$/, "", path)
          if (!covered) print start "\t" path
        }
      }
      # A block takes its cover from the sentence that leads to it; a text
      # is cut into sentences where a stop ends a word.
      function flush(   rest, sentence, covered) {
        if (para == "") return
        if (indent >= 4 && indent > last_indent) {
          names(para, lead || section)
        } else {
          for (rest = para; rest != ""; ) {
            if (match(rest, /[.!?]+[)"`]* /)) {
              sentence = substr(rest, 1, RSTART + RLENGTH - 1)
              rest = substr(rest, RSTART + RLENGTH)
            } else {
              sentence = rest
              rest = ""
            }
            covered = says(sentence)
            if (opening) { section = covered; opening = 0 }
            names(sentence, covered || section)
            lead = covered
          }
          last_indent = indent
        }
        para = ""
      }
      { line[NR] = $0 }
      END {
        opening = 1
        for (i = 1; i <= NR; i++) {
          heading = line[i] ~ /^#+ / || (line[i] != "" && line[i + 1] ~ /^(=+|-+)$/)
          if (heading || line[i] ~ /^(=+|-+)?$/) {
            flush()
            if (heading) { section = 0; opening = 1; lead = 0 }
            continue
          }
          if (para == "") { start = i; indent = match(line[i], /[^ ]/) - 1 }
          para = para (para == "" ? "" : " ") line[i]
        }
        flush()
      }' | while IFS='	' read -r at path; do
      [ -e "$2/$path" ] || [ -e "$3/$path" ] || echo "$path in the paragraph at line $at"
    done)
    [ -z "$unsaid" ] || fail "$1: $(basename "$text") names what the package lacks, without" \
      "saying it is of corvid's source: $(echo "$unsaid" | paste -sd';' - | sed 's/;/; /g')"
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
