#!/bin/sh
# A limited link between two network namespaces, for tests and benchmarks of calls over
# slow links. The kernel here has no netem, so the link runs through vde2: in a middle
# namespace a hub (vde_switch) on one tap device and a wirefilter joining the hub to a
# second tap; each tap is bridged to a veth pair whose other end is in one of the phones'
# namespaces. Addresses: PREFIX-a is 10.199.0.1, PREFIX-b is 10.199.0.2.
#   netns-link.sh up PREFIX BYTES_PER_SECOND DELAY_MS   (the delay is each way)
#   netns-link.sh rate PREFIX BYTES_PER_SECOND          (while up)
#   netns-link.sh down PREFIX
# Exit 77 when namespaces or vde2 are not to be had here.
set -eu
cmd=$1 prefix=$2
a=$prefix-a b=$prefix-b m=$prefix-m
dir=/run/$prefix-vde

skip() { echo "netns-link: $*" >&2; exit 77; }

down() {
    for f in "$dir"/*.pid; do
        [ -f "$f" ] && kill "$(cat "$f")" 2>/dev/null || true
    done
    for n in $a $b $m; do ip netns del "$n" 2>/dev/null || true; done
    rm -rf "$dir"
}

case $cmd in
up)
    rate=$3 delay=$4
    command -v ip >/dev/null || skip "no ip (iproute2)"
    command -v vde_switch >/dev/null && command -v wirefilter >/dev/null || skip "no vde2"
    down
    ip netns add "$a" 2>/dev/null || skip "cannot make network namespaces"
    ip netns add "$b" && ip netns add "$m"
    mkdir -p "$dir"
    ip -n "$m" link set lo up
    for side in a b; do
        ns=$prefix-$side
        ip -n "$ns" link set lo up
        ip link add "v$side" netns "$ns" type veth peer name "p$side" netns "$m"
        ip -n "$m" link add "br$side" type bridge
        ip -n "$m" link set "p$side" master "br$side"
        ip -n "$m" link set "p$side" up
        ip -n "$m" link set "br$side" up
        ip -n "$ns" link set "v$side" up
    done
    ip -n "$a" addr add 10.199.0.1/24 dev va
    ip -n "$b" addr add 10.199.0.2/24 dev vb
    for t in ta tb; do
        ip -n "$m" tuntap add dev "$t" mode tap
    done
    ip netns exec "$m" vde_switch --daemon --hub --tap ta --sock "$dir/sw" \
        --pidfile "$dir/switch.pid" </dev/null >"$dir/switch.log" 2>&1 || skip "vde_switch failed"
    for _ in 1 2 3 4 5 6 7 8 9 10; do [ -S "$dir/sw/ctl" ] && break; sleep 0.2; done
    ip netns exec "$m" setsid -f sh -c "sleep infinity | exec wirefilter -v $dir/sw:tap://tb \
        -b $rate -d $delay -M $dir/mgmt" </dev/null >"$dir/wire.log" 2>&1
    for t in ta tb; do
        ip -n "$m" link set "$t" up
    done
    ip -n "$m" link set ta master bra
    ip -n "$m" link set tb master brb
    # The pid of the wirefilter, for down.
    for _ in 1 2 3 4 5 6 7 8 9 10; do
        pid=$(ip netns pids "$m" | while read -r p; do
            [ "$(cat /proc/"$p"/comm 2>/dev/null)" = wirefilter ] && echo "$p"; done | head -1)
        [ -n "$pid" ] && break
        sleep 0.2
    done
    [ -n "${pid:-}" ] || skip "wirefilter did not start: $(cat "$dir/wire.log")"
    echo "$pid" >"$dir/wire.pid"
    ip netns pids "$m" | while read -r p; do
        [ "$(cat /proc/"$p"/comm 2>/dev/null)" = sleep ] && echo "$p" >"$dir/sleep-$p.pid"; done || true
    ;;
rate)
    python3 - "$dir/mgmt" "$3" <<'PY'
import socket, sys
s = socket.socket(socket.AF_UNIX)
s.settimeout(5)
s.connect(sys.argv[1])
s.recv(4096)
s.sendall(("bandwidth %s\n" % sys.argv[2]).encode())
print(s.recv(4096).decode().strip().splitlines()[-1:])
PY
    ;;
down)
    down
    ;;
esac
