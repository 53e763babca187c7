# Sourced by scripts/soak: the hosts and their observers, the snapshots of
# their namespaces' counters and processes, the report, and the clean-up.
#
# Uses: run, hosts, seconds, variant, host_program, library, wine_template,
# tools, logs; host_ns from lan.sh.

host_pids=() host_fds=() observer_pids=() wine_prefixes=() injector=

fail() {
  echo "soak: $*" >&2
  exit 1
}

windows_path() { echo "Z:${1//\//\\}"; }

# A Wine prefix of its own for host i, kept in wine_prefixes for the clean-up.
wine_prefix_for() {
  wine_prefixes[$1]=$(wine_prefix_copy "$wine_template")
}

host_command() {
  local i=$1 ns
  ns=$(host_ns "$i")
  if [ "$variant" = wine ]; then
    echo ip netns exec "$ns" env WINEPREFIX="${wine_prefixes[i]}" WINEDEBUG=-all \
      wine "$host_program" "$(windows_path "$library")" "$i" "$seconds" \
      "$(windows_path "$run/h$i.records")"
  else
    echo ip netns exec "$ns" env ASAN_OPTIONS=detect_leaks=1 \
      UBSAN_OPTIONS=print_stacktrace=1 \
      "$host_program" "$library" "$i" "$seconds" "$run/h$i.records"
  fi
}

start_observers() {
  local i
  for ((i = 0; i < hosts; i++)); do
    ip netns exec "$(host_ns "$i")" "$tools/corvid-soak-observer" eth0 \
      "$run/h$i.arrived" >"$run/o$i.out" 2>&1 &
    observer_pids[i]=$!
  done
  for ((i = 0; i < hosts; i++)); do wait_for_line "$run/o$i.out" observing "${observer_pids[i]}" 10; done
}

# Every host is started before the script opens the write end of any
# host's input, so that no host holds another's. Each host is a session of
# its own: a stopped host in the script's process group would be hung up
# if that group were orphaned, as when the shell that started the soak
# exits.
start_hosts() {
  local i fd command
  for ((i = 0; i < hosts; i++)); do
    mkfifo "$run/h$i.in"
    if [ "$variant" = wine ]; then wine_prefix_for "$i"; fi
    read -r -a command <<<"$(host_command "$i")"
    setsid "${command[@]}" <"$run/h$i.in" >"$run/h$i.out" 2>"$run/h$i.err" &
    host_pids[i]=$!
  done
  for ((i = 0; i < hosts; i++)); do
    exec {fd}>"$run/h$i.in"
    host_fds[i]=$fd
  done
  wait_for_all listening 120
}

# wait_for_line FILE WORD PID SECONDS
wait_for_line() {
  local deadline=$(($(date +%s) + $4)) status
  until grep -q "^$2" "$1" 2>/dev/null; do
    if ! kill -0 "$3" 2>/dev/null; then
      status=0
      wait "$3" || status=$?
      fail "process $3 ended (status $status) before saying $2: $(tail -3 "$1")"
    fi
    [ "$(date +%s)" -lt "$deadline" ] || fail "process $3 did not say $2 in $4 s"
    sleep 0.2
  done
}

wait_for_all() {
  local i
  for ((i = 0; i < hosts; i++)); do
    wait_for_line "$run/h$i.out" "$1" "${host_pids[i]}" "$2" ||
      fail "host $i: $(tail -3 "$run/h$i.err")"
  done
}

# say_to_all WORD [ANSWER SECONDS]
say_to_all() {
  local i
  for ((i = 0; i < hosts; i++)); do echo "$1" >&"${host_fds[i]}"; done
  [ -z "$2" ] || wait_for_all "$2" "$3"
}

# The value of a field in the "Udp:" lines of /proc/net/snmp.
udp_counter() {
  awk -v name="$2" '/^Udp:/ { if (!names) { for (i = 2; i <= NF; i++) col[$i] = i; names = 1 }
    else print $col[name] }' "$1"
}

# Descriptors and resident memory (KiB) of host i's process; for Wine, of
# the Wine process that runs the host.
process_figures() {
  local pid=${host_pids[$1]}
  echo "fds=$(ls "/proc/$pid/fd" | wc -l)"
  echo "rss=$(awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status")"
  echo "anon=$(awk '/^RssAnon:/ { print $2 }' "/proc/$pid/status")"
}

# Once the hosts have run a while: memory they take once, on first use, is
# in by then.
note_warm_memory() {
  local i
  for ((i = 0; i < hosts; i++)); do process_figures "$i" >"$run/h$i.warm"; done
}

# Counters of each host's namespace, and its process's figures.
take_snapshot() {
  local i phase=$1 file
  for ((i = 0; i < hosts; i++)); do
    file=$run/h$i.$phase
    ip netns exec "$(host_ns "$i")" cat /proc/net/snmp >"$file.snmp"
    {
      process_figures "$i"
      for counter in InDatagrams RcvbufErrors InErrors NoPorts; do
        echo "$counter=$(udp_counter "$file.snmp" "$counter")"
      done
      for counter in firewall firewall_own; do
        echo "$counter=$(ip netns exec "$(host_ns "$i")" nft list counter inet corvid_soak "$counter" |
          awk '/packets/ { print $2 }')"
      done
    } >"$file"
  done
}

quit_hosts() {
  local i waited status
  for ((i = 0; i < hosts; i++)); do echo quit >&"${host_fds[i]}"; done
  for ((i = 0; i < hosts; i++)); do
    for ((waited = 0; waited < 150; waited++)); do
      kill -0 "${host_pids[i]}" 2>/dev/null || break
      sleep 0.2
    done
    if kill -0 "${host_pids[i]}" 2>/dev/null; then
      kill -KILL "${host_pids[i]}" 2>/dev/null
      echo hung >"$run/h$i.exit"
    fi
    status=0
    wait "${host_pids[i]}" || status=$?
    [ -s "$run/h$i.exit" ] || echo "$status" >"$run/h$i.exit"
    host_pids[i]=
    eval "exec ${host_fds[i]}>&-"
  done
}

stop_observers() {
  local i
  for ((i = 0; i < hosts; i++)); do
    kill -TERM "${observer_pids[i]}" 2>/dev/null || true
    wait "${observer_pids[i]}" || fail "observer $i: $(cat "$run/o$i.out")"
    observer_pids[i]=
  done
}

# field FILE NAME: the value of NAME=VALUE in a line of FILE.
field() { grep -o "\b$2=[^ ]*" "$1" | tail -1 | cut -d= -f2; }

sanitizer_reports() {
  grep -c -E 'AddressSanitizer|LeakSanitizer|UndefinedBehaviorSanitizer|runtime error:' "$1" || true
}

fault_counts() {
  local h=$1 kind counts=""
  for kind in "${Fault_Kinds[@]}"; do
    counts+="$(grep -c "host=$h $kind " "$run/faults.log" || true)/"
  done
  echo "${counts%/}"
}

# One host's row of the table; returns non-zero when the host failed.
report_host() {
  local i=$1 s=$run/h$i.start e=$run/h$i.end out=$run/h$i.out
  local queued handed rcvbuf firewall firewall_own sent problems=""
  queued=$(($(field "$e" InDatagrams) - $(field "$s" InDatagrams)))
  rcvbuf=$(($(field "$e" RcvbufErrors) - $(field "$s" RcvbufErrors)))
  firewall=$(($(field "$e" firewall) - $(field "$s" firewall)))
  firewall_own=$(($(field "$e" firewall_own) - $(field "$s" firewall_own)))
  handed=$(field "$out" handed)
  sent=$(($(field "$out" broadcasts_sent) + $(field "$out" directed_sent)))
  "$tools/corvid-soak-check" "$run/h$i.records" "$run/h$i.arrived" "$i" \
    "$firewall" "$rcvbuf" >"$run/c$i.out" || problems+=" stream"
  [ "$queued" -eq "$handed" ] || problems+=" queued!=handed"
  [ "$(field "$out" intact)" -eq "$handed" ] || problems+=" not-intact"
  [ "$(field "$run/o$i.out" observer_drops)" -eq 0 ] || problems+=" observer-drops"
  [ "$(field "$run/c$i.out" others)" -gt 0 ] || problems+=" heard-nobody"
  [ "$(field "$e" fds)" -le "$(field "$s" fds)" ] || problems+=" fds-grew"
  [ "$(cat "$run/h$i.exit")" = 0 ] || problems+=" exit=$(cat "$run/h$i.exit")"
  [ "$(sanitizer_reports "$run/h$i.err")" -eq 0 ] || problems+=" sanitizer"
  printf '| %s | %s | %s | %s | %s | %s/%s | %s | %s | %s/%s | %s/%s | %s→%s | %s→%s→%s | %s→%s→%s | %s | %s | %s |\n' \
    "$i" "$sent" "$queued" "$handed" "$rcvbuf" "$firewall" "$firewall_own" \
    "$(($(field "$out" checksum_failures) + $(field "$run/o$i.out" observer_checksum_failures)))" \
    "$(($(field "$run/c$i.out" order_violations) + $(field "$run/c$i.out" own_disorder)))" \
    "$(field "$run/c$i.out" missing)" "$(field "$run/c$i.out" arrived)" \
    "$(field "$run/c$i.out" duplicates)" "$(field "$run/c$i.out" injected_duplicates)" \
    "$(field "$s" fds)" "$(field "$e" fds)" "$(field "$s" rss)" "$(field "$run/h$i.warm" rss)" "$(field "$e" rss)" \
    "$(field "$s" anon)" "$(field "$run/h$i.warm" anon)" "$(field "$e" anon)" \
    "$(cat "$run/h$i.exit")" "$(fault_counts "$i")" "${problems:-ok}"
  [ -z "$problems" ]
}

report_hosts() {
  local i failed=0
  {
    echo "Variant $variant, $hosts hosts, $seconds s of sending, fault seed $Faults_Seed," \
      "$(grep -c host= "$run/faults.log") faults."
    echo
    echo "| host | sent | queued by kernel | handed to host | kernel drops | firewall drops others/own |" \
      "checksum failures | order violations | missing/arrived | duplicates delivered/injected |" \
      "fds start→end | RSS KiB start→${Warm_Seconds} s→end | of it anonymous | exit | faults loss/delay/dup/flap/firewall/stall | verdict |"
    echo "| --- | --- | --- | --- | --- | --- | --- | --- | --- | --- | --- | --- | --- | --- | --- | --- |"
  } >"$run/table.md"
  for ((i = 0; i < hosts; i++)); do
    report_host "$i" >>"$run/table.md" || failed=1
  done
  cat "$run/table.md"
  [ "$failed" -eq 0 ] && echo "== soak $variant: every host passed" && return 0
  echo "== soak $variant: FAILED" >&2
  return 1
}

soak_cleanup() {
  local pid wine_prefix
  # Everything is tried, whatever fails.
  set +e
  [ -n "$injector" ] && kill "$injector" 2>/dev/null && wait "$injector" 2>/dev/null
  for pid in "${host_pids[@]}" "${observer_pids[@]}"; do
    [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null
  done
  for wine_prefix in "${wine_prefixes[@]}"; do wine_prefix_remove "$wine_prefix"; done
  stop_filters
  lan_remove
  if [ -d "$run" ]; then
    mkdir -p "$logs"
    cp "$run"/*.out "$run"/*.err "$run"/faults.log "$run"/table.md "$logs"/ 2>/dev/null
    rm -rf "$run"
  fi
  return 0
}
