# Sourced by the packaging checks: a namespace whose eth0 is one end of a
# veth pair, the other end in a second namespace where nobody listens, with
# an address and a default route. Its broadcasts leave and come back as on a
# LAN of one machine. Names carry this shell's pid for the sweep.

lone_host=corvid-t-$$-pkg-host
lone_wire=corvid-t-$$-pkg-wire

make_lone_host() {
  ip netns add "$lone_host"
  ip netns add "$lone_wire"
  ip -n "$lone_host" link set lo up
  ip link add eth0 netns "$lone_host" type veth peer name eth0 netns "$lone_wire"
  ip -n "$lone_wire" link set eth0 up
  ip -n "$lone_host" addr add 10.67.0.11/24 dev eth0
  ip -n "$lone_host" link set eth0 up
  ip -n "$lone_host" route add default dev eth0
}

remove_lone_host() {
  ip netns del "$lone_host" 2>/dev/null || true
  ip netns del "$lone_wire" 2>/dev/null || true
}

# check_report FILE: a --check that heard its own probe and nobody else.
check_report() {
  grep -Eq 'own address:? learnt' "$1" ||
    fail "the check did not learn its own address: $(cat "$1")"
  grep -Eq '^peers: (none|0)' "$1" ||
    fail "the check heard peers on a LAN of one: $(cat "$1")"
}

fail() {
  echo "$0: $*" >&2
  exit 1
}
