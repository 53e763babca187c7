# Sourced by the scripts that run Windows programs under Wine: each program
# gets a Wine prefix of its own, since Wine's server owns the sockets and
# programs that shared a prefix would share one namespace.
#
# A copy hard-links the template's files and copies the registry, which Wine
# rewrites. Copies live in TEMPLATE.hosts/, beside the template, because hard
# links cannot cross filesystems and /tmp is often a tmpfs of its own.

# wine_prefix_copy TEMPLATE: makes a copy and prints its path.
wine_prefix_copy() {
  local template=$1 prefix registry
  mkdir -p "$template.hosts"
  prefix=$(mktemp -d "$template.hosts/XXXXXX")
  cp -al "$template/." "$prefix/"
  for registry in "$template"/*.reg; do
    cp --remove-destination "$registry" "$prefix/"
  done
  echo "$prefix"
}

# wine_prefix_remove PREFIX: ends its Wine server, then removes it.
wine_prefix_remove() {
  WINEPREFIX="$1" wineserver -k 2>/dev/null || true
  rm -rf "$1"
}
