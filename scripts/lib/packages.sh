# Sourced by the scripts: installs the Debian packages that are missing.

# ensure_packages PACKAGE... : apt-get installs those not installed yet.
ensure_packages() {
  local missing=() package
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
      missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt_get update -qq
  apt_get install -y -qq "${missing[@]}" >/dev/null
}

# How long, in seconds, apt_get waits for another apt to finish: a fresh
# machine often runs one at boot.
Apt_Lock_Wait=1200

# apt_get ARGUMENT...: apt-get, which, when another apt holds a lock of the
# package system, says so and waits for it up to Apt_Lock_Wait instead of
# failing at once. apt-get waits for dpkg's locks itself when given a
# timeout; on the others (the package lists') it fails again, and is asked
# again after a pause. Its messages are read, so they are in English.
apt_get() {
  local errors status locked timeout=0 deadline=$((SECONDS + Apt_Lock_Wait))
  errors=$(mktemp)
  while :; do
    status=0
    LC_ALL=C apt-get -o DPkg::Lock::Timeout="$timeout" "$@" 2>"$errors" || status=$?
    locked=$(sed -n -E 's/^E: (Could not get lock .*|Unable to (acquire|lock) .*)/\1/p' "$errors" | head -1)
    if [ "$status" -eq 0 ] || [ -z "$locked" ] || [ "$SECONDS" -ge "$deadline" ]; then
      break
    fi
    [ "$timeout" -ne 0 ] || echo "another apt is running ($locked);" \
      "waiting up to $(((Apt_Lock_Wait + 59) / 60)) minutes for it to finish" >&2
    sleep 2
    timeout=$((deadline - SECONDS > 1 ? deadline - SECONDS : 1))
  done
  cat "$errors" >&2
  rm -f "$errors"
  if [ "$status" -ne 0 ] && [ -n "$locked" ]; then
    echo "apt-get $*: another apt still held its lock after $(((Apt_Lock_Wait + 59) / 60)) minutes" >&2
  fi
  return "$status"
}

# The packages every build and test run needs.
Build_Packages=(cmake make g++ libgtest-dev iproute2 nftables)

# What the tests of the tools beside the library use: captures read with the
# dissector, and the installed tree's pkg-config file.
Tool_Test_Packages=(tshark tcpdump pkg-config dpkg-dev python3)

# clang and its libFuzzer runtime for the fuzz targets; valgrind for a LAN
# scenario under memcheck.
Fuzz_Packages=(clang libclang-rt-14-dev)
Robustness_Packages=("${Fuzz_Packages[@]}" valgrind)

# The instruction counts: callgrind, and Google Benchmark, which the
# benchmarks' build needs.
Instruction_Packages=(libbenchmark-dev valgrind)

# The layer-2 VPNs per machine that the players behind NAT routers run, and
# openssl for OpenVPN's certificates, which openvpn only suggests.
Vpn_Packages=(tinc openvpn openssl)

# The cross compiler and Wine, whose 32-bit half needs the i386 architecture.
ensure_windows_packages() {
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    dpkg --add-architecture i386
    apt_get update -qq
  fi
  ensure_packages g++-mingw-w64-i686 wine wine32:i386
}

require_root() {
  if [ "$(id -u)" -ne 0 ]; then
    echo "$0: run as root: the virtual LAN is made of network namespaces" >&2
    exit 1
  fi
}
