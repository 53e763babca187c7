# Sourced by scripts/soak: the fault injector. At random intervals it picks
# a random host that has no fault on it, and a fault, holds it a few seconds
# and takes it away again. Every fault is written to faults.log.
#
# Uses: run, hosts, Bridge_Ns, Soak_Table, Faults_Seed, host_pids; host_ns
# from lan.sh.

Fault_Kinds=(loss delay duplicate flap firewall stall)
Shortest_Fault=2 Longest_Fault=8

note_fault() { echo "$(date +%s.%N | cut -c1-14) host=$1 $2" >>"$run/faults.log"; }

# A share of the datagrams crossing the host's port, both ways, is dropped.
fault_loss() {
  local h=$1 seconds=$2 share=$3
  ip netns exec "$Bridge_Ns" nft add rule bridge "$Soak_Table" "loss$h" \
    udp dport 8054 numgen random mod 100 lt "$share" drop
  sleep "$seconds"
  ip netns exec "$Bridge_Ns" nft flush chain bridge "$Soak_Table" "loss$h"
}

# Every frame both ways is held MS milliseconds, give or take JITTER, and
# overtakes others as the hold falls.
fault_delay() {
  local h=$1 seconds=$2 ms=$3 jitter=$4
  echo "delay $ms+$jitter" >>"$run/vde$h/commands"
  sleep "$seconds"
  echo "delay 0" >>"$run/vde$h/commands"
}

fault_duplicate() {
  local h=$1 seconds=$2 share=$3
  echo "dup $share" >>"$run/vde$h/commands"
  sleep "$seconds"
  echo "dup 0" >>"$run/vde$h/commands"
}

# The link goes down and comes back; the default route, which went with it,
# is put back as a network manager would.
fault_flap() {
  local h=$1 seconds=$2 ns
  ns=$(host_ns "$h")
  ip -n "$ns" link set eth0 down
  sleep "$seconds"
  ip -n "$ns" link set eth0 up
  ip -n "$ns" route replace default dev eth0
}

# The host's firewall drops what comes in for UDP 8054, and counts apart
# the host's own broadcasts, whose loopback copies come in by eth0 too.
fault_firewall() {
  local h=$1 seconds=$2 ns
  ns=$(host_ns "$h")
  ip netns exec "$ns" nft add rule inet "$Soak_Table" input \
    iifname eth0 udp dport 8054 ip saddr "$(host_address "$h")" counter name firewall_own drop
  ip netns exec "$ns" nft add rule inet "$Soak_Table" input \
    iifname eth0 udp dport 8054 counter name firewall drop
  sleep "$seconds"
  ip netns exec "$ns" nft flush chain inet "$Soak_Table" input
}

# The host's process stops, as a host busy loading does, while datagrams
# keep coming: its receive buffer fills and the kernel drops the rest.
fault_stall() {
  local h=$1 seconds=$2
  kill -STOP "${host_pids[h]}"
  sleep "$seconds"
  kill -CONT "${host_pids[h]}"
}

# The parameters are drawn here, in the injector, so that one seed gives one
# sequence of faults.
fault_parameters() {
  case $1 in
    loss) echo $((5 + RANDOM % 46)) ;;
    delay) echo $((10 + RANDOM % 141)) $((5 + RANDOM % 96)) ;;
    duplicate) echo $((5 + RANDOM % 26)) ;;
    *) echo ;;
  esac
}

run_fault() {
  local h=$1 kind=$2 seconds=$3
  shift 3
  note_fault "$h" "$kind ${*:+$* }for ${seconds}s"
  "fault_$kind" "$h" "$seconds" "$@"
  rm -f "$run/busy$h"
}

# inject_faults SECONDS: faults start for SECONDS and are all over before
# it returns.
inject_faults() {
  local until h kind seconds faults=()
  until=$(($(date +%s) + $1))
  RANDOM=$Faults_Seed
  : >"$run/faults.log"
  echo "seed $Faults_Seed" >>"$run/faults.log"
  trap 'kill $(jobs -p) 2>/dev/null; exit 1' TERM
  while [ "$(date +%s)" -lt "$until" ]; do
    sleep "$((RANDOM % 3)).$((RANDOM % 10))"
    h=$((RANDOM % hosts))
    [ -e "$run/busy$h" ] && continue
    kind=${Fault_Kinds[RANDOM % ${#Fault_Kinds[@]}]}
    seconds=$((Shortest_Fault + RANDOM % (Longest_Fault - Shortest_Fault + 1)))
    read -r -a faults <<<"$(fault_parameters "$kind")"
    touch "$run/busy$h"
    run_fault "$h" "$kind" "$seconds" "${faults[@]}" &
  done
  wait
}
