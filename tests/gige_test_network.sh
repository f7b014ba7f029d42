#!/bin/sh
# Runs a GigE test program in a private network namespace of its own, as root or as an
# unprivileged user (a user namespace maps the caller to root there):
#
#   gige_test_network.sh <program> [arguments...]
#
# Inside: lo is up, and a veth pair (MTU 9000) joins the host end "vnthost0" (10.213.0.1/24)
# to the camera end "vntcam0" (10.213.0.2 to 10.213.0.5), which lives in a second namespace
# held by a helper process. The environment tells the program: VNT_GIGE_NETNS=1, the camera
# namespace (VNT_GIGE_CAMERA_NETNS), the interfaces and addresses. Where the namespace or the
# veth pair is refused, the reason goes to standard error and to VNT_GIGE_NETNS_REFUSED, and
# the program runs all the same (its tests that need the network skip with that reason).

set -u

host_if=vnthost0
camera_if=vntcam0
host_ip=10.213.0.1
camera_ips="10.213.0.2 10.213.0.3 10.213.0.4 10.213.0.5"

refused() {
  echo "gige_test_network: $1" >&2
  VNT_GIGE_NETNS_REFUSED="$1"
  export VNT_GIGE_NETNS_REFUSED
}

if [ "${VNT_GIGE_NETNS_INSIDE:-}" != 1 ]; then
  if why=$(unshare -rn true 2>&1); then
    VNT_GIGE_NETNS_INSIDE=1 exec unshare -rn "$0" "$@"
  fi
  refused "no private network namespace (unshare -rn: ${why:-refused})"
  exec "$@"
fi
unset VNT_GIGE_NETNS_INSIDE

work=$(mktemp -d "${TMPDIR:-/tmp}/gige_net.XXXXXX") || exit 1
holder=
cleanup() {
  exec 9>&-
  [ -n "$holder" ] && wait "$holder" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# The camera end's namespace lives as long as its helper, which ends when this script's end
# of the pipe closes, however the script ends.
setup_camera_end() {
  mkfifo "$work/hold" || return 1
  unshare -n cat "$work/hold" >/dev/null &
  holder=$!
  exec 9>"$work/hold"
  own=$(readlink /proc/self/ns/net)
  tries=0
  while [ "$(readlink "/proc/$holder/ns/net" 2>/dev/null)" = "$own" ]; do
    tries=$((tries + 1))
    [ "$tries" -gt 500 ] && return 1
    sleep 0.01
  done
  ip link set "$camera_if" netns "$holder" || return 1
  nsenter -t "$holder" -n ip link set lo up || return 1
  for ip in $camera_ips; do
    nsenter -t "$holder" -n ip addr add "$ip/24" brd + dev "$camera_if" || return 1
  done
  nsenter -t "$holder" -n ip link set "$camera_if" up
}

if ! out=$(ip link set lo up 2>&1); then
  refused "lo cannot be set up: $out"
elif ! out=$(ip link add "$host_if" mtu 9000 type veth peer name "$camera_if" mtu 9000 2>&1); then
  refused "no veth pair: $out"
elif ! out=$(ip addr add "$host_ip/24" brd + dev "$host_if" 2>&1 && ip link set "$host_if" up 2>&1); then
  refused "the host end cannot be set up: $out"
elif ! setup_camera_end 2>"$work/camera_end"; then
  refused "the camera end cannot be set up: $(cat "$work/camera_end")"
else
  VNT_GIGE_NETNS=1
  VNT_GIGE_CAMERA_NETNS=/proc/$holder/ns/net
  VNT_GIGE_HOST_IF=$host_if
  VNT_GIGE_HOST_IP=$host_ip
  VNT_GIGE_CAMERA_IF=$camera_if
  VNT_GIGE_CAMERA_IPS=$camera_ips
  export VNT_GIGE_NETNS VNT_GIGE_CAMERA_NETNS VNT_GIGE_HOST_IF VNT_GIGE_HOST_IP \
    VNT_GIGE_CAMERA_IF VNT_GIGE_CAMERA_IPS
fi

"$@" 9>&-
