# shellcheck shell=bash
# The CephFS bed of tests/support/network-testbed.sh, which sources this file: one monitor, one
# OSD and one metadata server on 127.0.0.1, a file system of one metadata and one data pool, and
# two ceph-fuse mounts of it, each standing for one workstation. Every file of the bed (its
# configuration, keyring, the daemons' data, sockets, logs and pid files, the OSD's block file)
# lies in the bed's temporary folder, "$bed", which the caller makes and removes.
#
# The caller runs ceph_check, then ceph_make with -e in a shell of its own that lives until the
# tear-down (the daemons it starts are that shell's background jobs, their ids in "$bed/pids";
# when the bed cannot be made, ceph_fail ends that shell, the reason in "$bed/why"), then the
# tests with the mounts "$bed/mount-a" and "$bed/mount-b", and ceph_teardown whatever happened.
#
# No traffic leaves the loopback address: the configuration names 127.0.0.1 as the public and the
# cluster address of every daemon and as the monitor's address, IPv6 stays unbound, and
# ceph_make refuses a bed in which a process of it listens anywhere else.

# The monitor's two ports (the second and first messenger protocols) and its address as the
# configuration and the monitor map name it.
ceph_ports=(3300 6789)
ceph_mon_host="[v2:127.0.0.1:${ceph_ports[0]},v1:127.0.0.1:${ceph_ports[1]}]"

# Prints why the bed cannot be made on this machine; nothing when it can.
ceph_check() {
  local tool port
  for tool in ceph ceph-authtool monmaptool ceph-mon ceph-osd ceph-mds ceph-fuse; do
    if ! command -v "$tool" >/dev/null; then
      echo "$tool is missing (packages ceph-mon ceph-osd ceph-mds ceph-fuse ceph-common)"
      return
    fi
  done
  for port in "${ceph_ports[@]}"; do
    if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
      echo "port $port of 127.0.0.1 is taken (another Ceph monitor runs)"
      return
    fi
  done
}

# ceph_fail <why>: ends ceph_make's shell, the reason in "$bed/why" for the caller.
ceph_fail() {
  echo "$1" >"$bed/why"
  # The last words of the bed's programs, for whoever finds the tests skipped: the tear-down
  # removes their files.
  tail -n 3 "$bed"/log/*.out >&2 2>/dev/null || true
  exit 1
}

# ceph_start <name> <program> [arguments]: a process of the bed in the background (a daemon in
# its foreground), its output in the bed's log folder, its id noted for the tear-down. In a
# session of its own: the daemons end on the interrupt of a terminal, and the clients would then
# hang on a file system without servers; the tear-down stops them in order instead. (A background
# job of a script leads no process group, so setsid makes the session without a fork: the id is
# the program's.)
ceph_start() {
  local name=$1
  shift
  setsid "$@" -c "$bed/ceph.conf" </dev/null >"$bed/log/$name.out" 2>&1 &
  echo "$name $!" >>"$bed/pids"
}

# ceph_check_waiting <what>: fails the bed when its deadline has passed or one of its daemons
# has ended (no wait would then end well).
ceph_check_waiting() {
  local name pid
  if ((SECONDS >= ceph_deadline)); then ceph_fail "the CephFS bed timed out waiting for $1"; fi
  while read -r name pid; do
    case "$name" in
      mon | osd | mds) ceph_alive "$pid" || ceph_fail "the CephFS bed's $name ended while waiting for $1" ;;
    esac
  done <"$bed/pids"
}

# Whether the process lives and is the bed's: not a zombie, not another process that took the id
# of one of the bed's since it ended (every process of the bed names the bed's configuration).
ceph_alive() {
  [[ -r "/proc/$1/status" ]] && ! grep -q '^State:[[:space:]]*Z' "/proc/$1/status" 2>/dev/null &&
    { tr '\0' '\n' <"/proc/$1/cmdline"; } 2>/dev/null | grep -qxF "$bed/ceph.conf"
}

ceph_mounted() { awk -v m="$1" '$2 == m { found = 1 } END { exit !found }' /proc/self/mounts; }

# The listening sockets of the bed's processes that are not on 127.0.0.1, one a line as
# "<pid> <hexadecimal address:port>" (from /proc/net/tcp*, whose addresses need no other tool).
ceph_foreign_listeners() {
  local name pid inode
  local -A owner=()
  while read -r name pid; do
    while read -r inode; do
      owner[${inode//[^0-9]/}]=$pid
    done < <(find "/proc/$pid/fd" -lname 'socket:*' -printf '%l\n' 2>/dev/null)
  done <"$bed/pids"
  # State 0A is LISTEN; 0100007F is 127.0.0.1 in the kernel's byte order.
  awk 'FNR > 1 && $4 == "0A" { print $10, $2 }' /proc/net/tcp /proc/net/tcp6 2>/dev/null |
    while read -r inode address; do
      [[ -n "${owner[$inode]:-}" && "${address%:*}" != 0100007F ]] && echo "${owner[$inode]} $address"
    done
  return 0
}

# Makes the bed below "$bed" and mounts it twice; each wait polls, all of them bounded by one
# deadline (a bed that cannot be made in time is given up, not waited for).
ceph_make() {
  ceph_deadline=$((SECONDS + 90))
  mkdir -p "$bed/run" "$bed/log" "$bed/crash" "$bed/mon" "$bed/osd" "$bed/mds" "$bed/mount-a" "$bed/mount-b"
  : >"$bed/pids"
  local fsid osd_uuid m pid
  fsid=$(cat /proc/sys/kernel/random/uuid)
  osd_uuid=$(cat /proc/sys/kernel/random/uuid)
  # One copy of everything (one OSD), no authentication (nothing but this machine reaches the
  # daemons), every path in the bed. The OSD's block file is sparse: 20 GiB named, a few MiB
  # written. The rest is the making's time: the monitor batches every change of its maps for
  # paxos_propose_interval (a second unless set), paid at each step; the OSD opens and closes its
  # block file once for each of its op shards, and each close waits out one bdev_aio_poll_ms
  # (250 ms unless set); a store just made needs no check.
  cat >"$bed/ceph.conf" <<EOF
[global]
fsid = $fsid
mon_host = $ceph_mon_host
public_addr = 127.0.0.1
cluster_addr = 127.0.0.1
ms_bind_ipv4 = true
ms_bind_ipv6 = false
auth_cluster_required = none
auth_service_required = none
auth_client_required = none
run_dir = $bed/run
admin_socket = \$run_dir/\$name.\$pid.asok
log_file = $bed/log/\$name.log
pid_file = $bed/run/\$name.pid
keyring = $bed/keyring
crash_dir = $bed/crash
mon_allow_pool_size_one = true
osd_pool_default_size = 1
osd_pool_default_min_size = 1
osd_pool_default_pg_num = 8
osd_pool_default_pgp_num = 8
osd_pool_default_pg_autoscale_mode = off
osd_crush_chooseleaf_type = 0

[mon]
mon_data = $bed/mon
paxos_propose_interval = 0.1

[osd]
osd_data = $bed/osd
osd_objectstore = bluestore
bluestore_block_path = $bed/osd-block
bluestore_block_create = true
bluestore_block_size = 21474836480
osd_memory_target = 1073741824
bluestore_fsck_on_mkfs = false
osd_op_num_shards = 2
bdev_aio_poll_ms = 10

[mds]
mds_data = $bed/mds
EOF
  ceph-authtool --create-keyring "$bed/keyring" --gen-key -n mon. --cap mon 'allow *' >/dev/null
  monmaptool --create --fsid "$fsid" --addv a "$ceph_mon_host" "$bed/monmap" >/dev/null
  ceph-mon -c "$bed/ceph.conf" -i a --mkfs --monmap "$bed/monmap" --keyring "$bed/keyring" \
    >"$bed/log/mon-mkfs.out" 2>&1 || ceph_fail "the CephFS bed's monitor could not be made"
  ceph_start mon ceph-mon -i a -f

  # The OSD's store is made while the monitor is told of the OSD, the pools and the file system:
  # in one session of the command-line tool, whose start costs more than the commands (it answers
  # 0 whatever they met, so what they printed tells). Both wait for the monitor by themselves.
  ceph_start osd-mkfs ceph-osd -i 0 --mkfs --osd-uuid "$osd_uuid"
  local mkfs_job=$!
  printf '%s\n' "osd new $osd_uuid 0" "osd pool create kwmeta 8 8" "osd pool create kwdata 8 8" \
    "fs new kwfs kwmeta kwdata" | ceph -c "$bed/ceph.conf" --connect-timeout 10 >"$bed/log/commands.out" 2>&1 || true
  [[ "$(head -n 1 "$bed/log/commands.out")" == 0 ]] && grep -q '^new fs with metadata pool' "$bed/log/commands.out" ||
    ceph_fail "the CephFS bed's monitor did not take its OSD, pools and file system: $(tr '\n' ' ' <"$bed/log/commands.out")"
  while ceph_alive "$mkfs_job"; do
    ceph_check_waiting "the OSD's store"
    sleep 0.1
  done
  wait "$mkfs_job" || ceph_fail "the CephFS bed's OSD store could not be made: $(tail -n 1 "$bed/log/osd-mkfs.out")"
  ceph_start osd ceph-osd -i 0 -f
  ceph_start mds ceph-mds -i a -f

  # Neither client keeps file data or pages of its own: what one workstation reads must be what
  # the other wrote. A client ends at once while the file system has no active metadata server
  # (until the OSD is up and the server has written its first state): started again until it
  # mounts, which costs less than asking the monitor how the server stands.
  local waiting=(a b)
  while ((${#waiting[@]} > 0)); do
    local left=()
    for m in "${waiting[@]}"; do
      ceph_mounted "$bed/mount-$m" && continue
      left+=("$m")
      pid=$(awk -v n="mount-$m" '$1 == n { p = $2 } END { print p }' "$bed/pids")
      [[ -n "$pid" ]] && ceph_alive "$pid" && continue
      ceph_start "mount-$m" ceph-fuse -f --id "$m" --client_oc=false --fuse_disable_pagecache=true "$bed/mount-$m"
    done
    waiting=("${left[@]}")
    ((${#waiting[@]} > 0)) || break
    ceph_check_waiting "the mounts"
    sleep 0.2
  done

  local foreign
  foreign=$(ceph_foreign_listeners)
  [[ -z "$foreign" ]] || ceph_fail "a process of the CephFS bed listens beside 127.0.0.1: $foreign"
}

# ceph_stop <pid> [signal]: sends the signal (TERM unless given), kills the process after 5
# seconds; returns once it has gone.
ceph_stop() {
  ceph_alive "$1" || return 0
  # Out of the shell's jobs first: the shell would report a job that a signal ended.
  disown "$1" 2>/dev/null || true
  kill -"${2:-TERM}" "$1" 2>/dev/null || true
  for _ in $(seq 100); do ceph_alive "$1" || return 0; sleep 0.05; done
  kill -KILL "$1" 2>/dev/null || true
  for _ in $(seq 100); do ceph_alive "$1" || return 0; sleep 0.05; done
}

# Unmounts both mounts, then ends the bed's processes: the clients, the metadata server, the OSD
# and the monitor last (the others take leave of it). Each step runs whatever the one before met.
ceph_teardown() {
  local m name pid order
  # By the name as it stands (-c): umount would otherwise look the mount up, which hangs on a
  # client whose servers are gone. Detached (-l) when busy: its processes end with the client.
  for m in "$bed/mount-a" "$bed/mount-b"; do
    if ceph_mounted "$m"; then umount -c "$m" 2>/dev/null || umount -c -l "$m" 2>/dev/null; fi
  done
  [[ -f "$bed/pids" ]] || return 0
  for order in mount mds osd mon; do
    # (The OSD's store making, when it still runs, ends with the OSD.)
    while read -r name pid; do
      [[ "$name" == "$order"* ]] || continue
      # The metadata server spends seconds on its leave-taking after a TERM; everything it
      # holds is thrown away with the bed.
      if [[ "$name" == mds ]]; then ceph_stop "$pid" KILL; else ceph_stop "$pid"; fi
    done <"$bed/pids"
  done
}
