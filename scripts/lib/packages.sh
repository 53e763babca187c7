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
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}" >/dev/null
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
    apt-get update -qq
  fi
  ensure_packages g++-mingw-w64-i686 wine wine32:i386
}

require_root() {
  if [ "$(id -u)" -ne 0 ]; then
    echo "$0: run as root: the virtual LAN is made of network namespaces" >&2
    exit 1
  fi
}
