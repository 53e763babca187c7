# shellcheck shell=sh
# Sourced by the packaging checks: a LAN of two namespaces joined by a veth
# pair, each with an address on its eth0 and a default route, so that the
# packaged corvid-host can check the LAN with a peer that checks at the same
# time, and each must hear the other both ways. Names carry this shell's pid
# for the sweep; lan_remove takes the pair down.

# shellcheck source=SCRIPTDIR/../support/lan.sh
. "$(dirname "$0")/../support/lan.sh"
pkg_prefix=$(lan_prefix t pkg)
pkg_subnet=10.67.0
pkg_host=$pkg_prefix-host
pkg_peer=$pkg_prefix-peer
host_address=$(lan_host_address "$pkg_subnet" 0)
peer_address=$(lan_host_address "$pkg_subnet" 1)
# The checks' limit, far beyond how long Wine may take to start one on a
# busy machine: each ends on its own a few seconds after hearing the other.
Check_Seconds=60

make_pair() { lan_pair "$pkg_prefix" "$pkg_subnet" host peer; }

# check_report FILE OTHER: a --check that learnt its own address and heard
# OTHER both ways.
check_report() {
  grep -Eq 'own address:? learnt' "$1" ||
    fail "the check did not learn its own address: $(cat "$1")"
  grep -Eq "^  $2 node .*heard by broadcast and directly" "$1" ||
    fail "the check did not hear $2 both ways: $(cat "$1")"
}

# check_both NAME HOST_COMMAND PEER_COMMAND: the two checks at once, each in
# its namespace; both must pass, each hearing the other.
check_both() {
  ip netns exec "$pkg_peer" sh -c "$3" </dev/null >"$work/$1-peer.txt" 2>&1 &
  peer=$!
  status=0
  ip netns exec "$pkg_host" sh -c "$2" </dev/null >"$work/$1-host.txt" 2>&1 || status=$?
  peer_status=0
  wait "$peer" || peer_status=$?
  [ "$status" -eq 0 ] || fail "$1: the check exited $status: $(cat "$work/$1-host.txt")"
  [ "$peer_status" -eq 0 ] ||
    fail "$1: the peer's check exited $peer_status: $(cat "$work/$1-peer.txt")"
  check_report "$work/$1-host.txt" "$peer_address"
  check_report "$work/$1-peer.txt" "$host_address"
}

fail() {
  echo "$0: $*" >&2
  exit 1
}
