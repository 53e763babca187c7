# Sourced by scripts/soak, after tests/support/lan.sh: the soak's own layout
# of the namespace LAN.
#
# Every host has a namespace of its own with eth0, a veth whose other end,
# p<i>, sits in the bridge namespace on a small bridge of its own, brh<i>,
# with tap a<i>. A vde hub on a<i> and a wirefilter between that hub and tap
# b<i> on the LAN's bridge, br0, carry everything the host sends and
# receives: the filter delays, reorders and duplicates on command. nftables
# in the bridge namespace drops a share of what crosses p<i>; nftables in the
# host's namespace is its firewall. lan_remove takes it all down.
#
# Uses: prefix, hosts, run. Sets Bridge_Ns.

Bridge_Ns=$prefix-br
Soak_Table=corvid_soak
Soak_Subnet=10.66.0

host_ns() { echo "$prefix-h$1"; }
host_address() { lan_host_address "$Soak_Subnet" "$1"; }

# The processor that takes all of host i's arrivals: one per host, so that
# the order its observer sees is the order its socket's queue gets.
arrival_cpu_mask() { printf '%x' $((1 << ($1 % $(nproc)))); }

make_bridges() {
  local i bridge="link add br0 type bridge"$'\n'"link set br0 up"$'\n'
  for ((i = 0; i < hosts; i++)); do
    bridge+="link add brh$i type bridge"$'\n'"link set brh$i up"$'\n'
    bridge+="tuntap add mode tap name a$i"$'\n'"tuntap add mode tap name b$i"$'\n'
    bridge+="link set p$i master brh$i up"$'\n'"link set a$i master brh$i up"$'\n'
    bridge+="link set b$i master br0 up"$'\n'
  done
  ip -n "$Bridge_Ns" -batch - <<<"$bridge"
}

configure_host() {
  local i=$1 ns
  ns=$(host_ns "$i")
  ip netns exec "$ns" sh -c "echo $(arrival_cpu_mask "$i") >/sys/class/net/eth0/queues/rx-0/rps_cpus"
  ip netns exec "$ns" nft -f - <<EOF
table inet $Soak_Table {
  counter firewall { }
  counter firewall_own { }
  chain input { type filter hook input priority 0; policy accept; }
}
EOF
}

# The bridge namespace's loss chains, one per host, entered both ways.
make_loss_chains() {
  local i rules=""
  for ((i = 0; i < hosts; i++)); do
    rules+="add chain bridge $Soak_Table loss$i"$'\n'
    rules+="add rule bridge $Soak_Table forward oifname \"p$i\" jump loss$i"$'\n'
    rules+="add rule bridge $Soak_Table forward iifname \"p$i\" jump loss$i"$'\n'
  done
  ip netns exec "$Bridge_Ns" nft -f - <<EOF
table bridge $Soak_Table {
  chain forward { type filter hook forward priority 0; policy accept; }
}
$rules
EOF
}

# A vde hub on a<i> and a wirefilter from it to b<i>. The filter reads its
# commands from the file "commands", through tail, which keeps its input
# open; its process group is recorded for the clean-up.
start_filter() {
  local i=$1 dir=$run/vde$1 waited
  mkdir -p "$dir"
  : >"$dir/commands"
  ip netns exec "$Bridge_Ns" vde_switch --daemon --hub --tap "a$i" \
    --sock "$dir/switch" --pidfile "$dir/switch.pid" </dev/null >"$dir/switch.log" 2>&1
  for ((waited = 0; waited < 50; waited++)); do
    [ -S "$dir/switch/ctl" ] && [ -s "$dir/switch.pid" ] && break
    sleep 0.1
  done
  ip netns exec "$Bridge_Ns" setsid -f sh -c \
    'echo $$ >"$1/filter.pgid"; tail -n +1 -f "$1/commands" | wirefilter -N -v "$1/switch:tap://$2"' \
    sh "$dir" "b$i" </dev/null >"$dir/filter.log" 2>&1
  for ((waited = 0; waited < 50; waited++)); do
    grep -q starting "$dir/filter.log" 2>/dev/null && [ -s "$dir/filter.pgid" ] && return 0
    sleep 0.1
  done
  echo "wirefilter for host $i did not start" >&2
  return 1
}

make_lan() {
  local i names=()
  for ((i = 0; i < hosts; i++)); do names+=("h$i"); done
  lan_hosts "$prefix" "${names[@]}"
  make_bridges
  make_loss_chains
  lan_address "$prefix" "$Soak_Subnet" "${names[@]}"
  for ((i = 0; i < hosts; i++)); do
    configure_host "$i"
    start_filter "$i"
  done
}

stop_filters() {
  local dir pid
  for dir in "$run"/vde*; do
    [ -d "$dir" ] || continue
    pid=$(cat "$dir/filter.pgid" 2>/dev/null || true)
    [ -n "$pid" ] && kill -- "-$pid" 2>/dev/null
    pid=$(cat "$dir/switch.pid" 2>/dev/null || true)
    [ -n "$pid" ] && kill "$pid" 2>/dev/null
  done
  return 0
}

# Namespaces that a killed soak left behind; their names carry the soak's
# pid, and one still alive belongs to another run.
sweep_stale_lans() { tests/support/sweep-namespaces s; }
