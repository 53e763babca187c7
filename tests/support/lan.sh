# shellcheck shell=sh
# Sourced by the scripts that need a namespace LAN: scripts/soak,
# scripts/demo, the packaging checks and tests/docs/run-documented. Plain
# POSIX sh, since the checks run under dash; bash sources it as it is.
#
# A LAN is a namespace PREFIX-br holding a bridge, br0, and hosts, each a
# namespace PREFIX-NAME whose eth0 is one end of a veth; the other end, p<i>
# for the i-th host, sits in PREFIX-br. A pair is two namespaces whose eth0s
# are the two ends of one veth. Host i has the address SUBNET.(11 + i)/24
# and a default route by eth0, so that 255.255.255.255 leaves by it.
# PREFIX is corvid-KIND-PID..., as lan_prefix makes it, so that
# tests/support/sweep-namespaces KIND removes what a killed run left.
#
# The namespaces made are kept in Lan_Namespaces, before they exist, for
# lan_remove: a trap removes them however far the making got.

Lan_Namespaces=

# lan_prefix KIND [TAG]: the prefix of this shell's namespaces.
lan_prefix() { echo "corvid-$1-$$${2:+-$2}"; }

# lan_host_address SUBNET I
lan_host_address() { echo "$1.$((11 + $2))"; }

# lan_hosts PREFIX NAME...: the namespaces and their veths, the bridge's
# ends left down and on no bridge, for a caller that lays out its own.
lan_hosts() {
  lan_base=$1
  shift
  for lan_name in br "$@"; do Lan_Namespaces="$Lan_Namespaces $lan_base-$lan_name"; done
  for lan_name in br "$@"; do echo "netns add $lan_base-$lan_name"; done | ip -batch -
  lan_i=0
  for lan_name; do
    echo "link add eth0 netns $lan_base-$lan_name type veth peer name p$lan_i netns $lan_base-br"
    lan_i=$((lan_i + 1))
  done | ip -batch -
}

# lan_bridge PREFIX COUNT: br0, with the first COUNT hosts' ends on it.
lan_bridge() {
  {
    echo "link add br0 type bridge"
    echo "link set br0 up"
    lan_i=0
    while [ "$lan_i" -lt "$2" ]; do
      echo "link set p$lan_i master br0 up"
      lan_i=$((lan_i + 1))
    done
  } | ip -n "$1-br" -batch -
}

# lan_address PREFIX SUBNET NAME...: each host's address and default route.
lan_address() {
  lan_base=$1 lan_subnet=$2
  shift 2
  lan_i=0
  for lan_name; do
    ip -n "$lan_base-$lan_name" -batch - <<EOF
link set lo up
addr add $(lan_host_address "$lan_subnet" "$lan_i")/24 dev eth0
link set eth0 up
route add default dev eth0
EOF
    lan_i=$((lan_i + 1))
  done
}

# lan_make PREFIX SUBNET NAME...: the LAN, every host on br0.
lan_make() {
  lan_base=$1 lan_subnet=$2
  shift 2
  lan_hosts "$lan_base" "$@"
  lan_bridge "$lan_base" $#
  lan_address "$lan_base" "$lan_subnet" "$@"
}

# lan_pair PREFIX SUBNET NAME_A NAME_B: two hosts joined by one veth.
lan_pair() {
  Lan_Namespaces="$Lan_Namespaces $1-$3 $1-$4"
  printf 'netns add %s\n' "$1-$3" "$1-$4" | ip -batch -
  ip link add eth0 netns "$1-$3" type veth peer name eth0 netns "$1-$4"
  lan_address "$@"
}

lan_remove() {
  [ -n "$Lan_Namespaces" ] || return 0
  # shellcheck disable=SC2086 # names without spaces, one a word
  printf 'netns del %s\n' $Lan_Namespaces | ip -force -batch - >/dev/null 2>&1 || true
  Lan_Namespaces=
}
