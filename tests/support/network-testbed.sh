#!/usr/bin/env bash
# The test beds of the tests of label "network": a shared file system served on the loopback
# address and mounted twice, each mount standing for one workstation; the tests run their
# processes split across the two mounts. Two beds, each made, used and torn down in turn: a
# GlusterFS volume ("gluster") and a CephFS file system ("ceph", tests/support/cephfs-bed.sh).
# Their clients differ in how they cache, lock and order what two machines see, so the same tests
# run on both.
#
#   tests/support/network-testbed.sh [build folder] [extra ctest arguments]
#   (KW_NETWORK_BEDS lists the beds run, "gluster ceph" unless set; KW_NETWORK_LABELS picks the
#   labels run, "network" unless set, the outage test among them; extra arguments such as
#   "-R NetworkOutage" run the outage test alone)
#   tests/support/network-testbed.sh --run <command> [arguments]
#
# The first form runs `ctest -L network` once on each bed, with KW_NETWORK_MOUNTS naming that
# bed's two mounts and KW_NETWORK_BED its name (for the tests' output); it fails when the tests of
# any bed fail. The second form runs a command instead of the tests, on the first bed of
# KW_NETWORK_BEDS alone, with KW_BENCH_SHARED_FOLDER naming the first mount (for
# bench/network_bench); it fails where the bed cannot be made.
#
# The GlusterFS bed starts glusterd bound to 127.0.0.1 only (its files, brick, mounts and logs in
# one temporary folder), makes a one-brick volume with the client caches off and mounts it twice
# with the options the README recommends. For the outage tests it makes a second one-brick volume,
# mounted twice as well (KW_NETWORK_OUTAGE_MOUNTS), whose brick process the tests may stop and
# start again with the commands in KW_NETWORK_BRICK_STOP and KW_NETWORK_BRICK_START (a helper the
# bed writes into its folder): a volume of their own, so that an outage never reaches the tests
# that run beside them. The CephFS bed has no such volume: the outage test reports itself skipped
# there. No traffic leaves the loopback address: the brick is named 127.1, which is 127.0.0.1
# (gluster refuses the usual spellings of the loopback address for a brick); every Ceph daemon is
# bound to 127.0.0.1.
#
# Whatever happens (a failing test, an interrupt), each bed is unmounted, its daemons stopped and
# what it made removed before the next one is made. Without root, /dev/fuse or the packages, and
# for a bed that cannot be made in time, the tests run all the same and report themselves skipped
# with the reason (KW_NETWORK_UNAVAILABLE).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/tests/support/cephfs-bed.sh"
command=()
if [[ "${1:-}" == --run ]]; then
  shift
  command=("$@")
  build=$root
else
  build=${1:-$root/build/ci}
  shift || true
fi
extra=("$@")
build=$(cd "$build" && pwd)
jobs=$(nproc 2>/dev/null || echo 2)

read -r -a beds <<<"${KW_NETWORK_BEDS:-gluster ceph}"
for name in "${beds[@]}"; do
  case "$name" in
    gluster | ceph) ;;
    *) echo "network test bed: unknown bed \"$name\" in KW_NETWORK_BEDS (gluster, ceph)" >&2; exit 2 ;;
  esac
done
if [[ ${#beds[@]} -eq 0 ]]; then echo "network test bed: KW_NETWORK_BEDS names no bed" >&2; exit 2; fi
if [[ ${#command[@]} -gt 0 ]]; then beds=("${beds[0]}"); fi

run_tests() {
  (cd "$build" && ctest --output-on-failure -j "$jobs" --timeout 600 -L "${KW_NETWORK_LABELS:-network}" "${extra[@]}")
}

# skip_tests <why>: the command fails; the tests run and report themselves skipped.
skip_tests() {
  if [[ ${#command[@]} -gt 0 ]]; then
    echo "network test bed: $1" >&2
    return 1
  fi
  echo "network test bed: $1; the network tests report themselves skipped" >&2
  KW_NETWORK_UNAVAILABLE="$1" run_tests
}

# ---- The GlusterFS bed ----

gluster_check() {
  local tool
  for tool in glusterd gluster mount.glusterfs; do
    if ! command -v "$tool" >/dev/null; then
      echo "$tool is missing (packages glusterfs-server, glusterfs-client)"
      return
    fi
  done
  if (exec 3<>/dev/tcp/127.0.0.1/24007) 2>/dev/null; then
    echo "port 24007 of 127.0.0.1 is taken (another glusterd runs)"
  fi
}

# The names below the bed's folder, known to the making, the tests and the tear-down alike.
gluster_names() {
  volume="kwnet$$"
  brick="$bed/brick/data"
  # The outage tests' volume, made only when the tests run.
  outage_volume="kwout$$"
  outage_brick="$bed/brick/outage"
  sock="$bed/run/glusterd.socket"
  # The brick process logs where glusterd tells it, outside the bed: named after the brick's path.
  brick_log="/var/log/glusterfs/bricks/$(echo "${brick#/}" | tr / -).log"
  outage_brick_log="/var/log/glusterfs/bricks/$(echo "${outage_brick#/}" | tr / -).log"
}

gluster_cli() { gluster --mode=script --glusterd-sock="$sock" --log-file="$bed/log/cli.log" "$@"; }

# The mount options a shared project folder needs: direct I/O (no page cache of one machine) and
# no attribute or name caching (file sizes and names as the server has them now).
gluster_options="direct-io-mode=enable,attribute-timeout=0,entry-timeout=0,negative-timeout=0"

# make_volume <volume> <brick> <first mount> <second mount>: the volume made with the client
# caches off, started and mounted twice.
make_volume() {
  # A brick in a folder of the root file system needs "force".
  gluster_cli volume create "$1" "127.1:$2" force >/dev/null
  # Every cache of the client off: what one machine reads must be what another wrote.
  for option in performance.quick-read performance.io-cache performance.read-ahead performance.write-behind \
    performance.stat-prefetch performance.open-behind performance.readdir-ahead performance.nl-cache \
    performance.md-cache-statfs; do
    gluster_cli volume set "$1" "$option" off >/dev/null 2>&1 || true
  done
  # The engine's locks (write gate, lock table, share modes) are byte-range locks, and a brick
  # that restarts has forgotten every lock its clients held. Without this the clients reopen their
  # descriptors silently and carry on as if they still held them; with it a descriptor that held a
  # lock stays dead after the reconnect, so its every call fails instead of writing unguarded.
  gluster_cli volume set "$1" client.strict-locks on >/dev/null
  gluster_cli volume start "$1" >/dev/null
  local m
  for m in "$3" "$4"; do
    mount -t glusterfs -o "$gluster_options,log-file=$bed/log/$(basename "$m").log" "127.1:/$1" "$m"
  done
}

# The helper that stops and starts the outage volume's brick: "stop" kills its process (as a server
# that dies) and returns once it has gone; "start" starts it again ("start force" starts the
# bricks of a started volume that are down) and returns once it serves. Each gives up after 60
# seconds with exit code 1. The brick's pid file lies in the bed's run folder, where the tear-down
# finds the new process too; the killed one's control socket is noted for the tear-down.
write_brick_helper() {
  {
    echo '#!/usr/bin/env bash'
    printf 'sock=%q log=%q run=%q volume=%q killed=%q\n' "$sock" "$bed/log/cli.log" "$bed/run/vols/$outage_volume" \
      "$outage_volume" "$bed/killed-sockets"
    cat <<'EOF'
set -euo pipefail
cli() { gluster --mode=script --glusterd-sock="$sock" --log-file="$log" "$@"; }
case "${1:-}" in
  stop)
    pid=$(cat "$(find "$run" -name '*.pid' | head -n 1)" 2>/dev/null || true)
    if [[ -z "$pid" || ! -e "/proc/$pid" ]]; then echo "brick-outage: no brick process to stop" >&2; exit 1; fi
    tr '\0' '\n' <"/proc/$pid/cmdline" | sed -n '/^-S$/{n;p;q}' >>"$killed" || true
    kill -KILL "$pid"
    # Gone only once reaped: glusterd takes a process it can still see, a zombie too, for a brick
    # that runs, and would not start another.
    for _ in $(seq 600); do [[ -e "/proc/$pid" ]] || exit 0; sleep 0.1; done
    echo "brick-outage: the brick process $pid is still there" >&2
    exit 1 ;;
  start)
    # Asked again until the brick serves: glusterd may not have seen the old one go yet.
    for i in $(seq 600); do
      if (( i % 10 == 1 )); then cli volume start "$volume" force >/dev/null 2>&1 || true; fi
      cli volume status "$volume" --xml 2>/dev/null | grep -q '<status>1</status>' && exit 0
      sleep 0.1
    done
    echo "brick-outage: the brick does not serve" >&2
    exit 1 ;;
  *) echo "usage: brick-outage stop|start" >&2; exit 2 ;;
esac
EOF
  } >"$bed/brick-outage"
  chmod 700 "$bed/brick-outage"
}

# Runs with -e; whatever fails ends the bed, the tear-down finds what it started.
gluster_make() {
  mkdir -p "$bed/work" "$bed/run" "$bed/log" "$bed/brick" "$bed/mount-a" "$bed/mount-b" "$bed/mount-c" "$bed/mount-d"
  # The brick's control socket goes into the package's run folder; made (and removed) here when a
  # fresh machine has none yet.
  if [[ ! -d /var/run/gluster ]]; then
    mkdir -p /var/run/gluster
    touch "$bed/made-run-folder"
  fi
  cat >"$bed/glusterd.vol" <<EOF
volume management
    type mgmt/glusterd
    option working-directory $bed/work
    option transport-type socket
    option transport.address-family inet
    option transport.socket.bind-address 127.0.0.1
    option transport.socket.listen-port 24007
    option glusterd-sockfile $sock
    option ping-timeout 0
    option event-threads 1
end-volume
EOF
  glusterd -f "$bed/glusterd.vol" -p "$bed/run/glusterd.pid" -l "$bed/log/glusterd.log" \
    --xlator-option "*.run-directory=$bed/run"
  local up=""
  for _ in $(seq 100); do
    if [[ -S "$sock" ]] && gluster_cli volume list >/dev/null 2>&1; then up=1; break; fi
    sleep 0.1
  done
  if [[ -z "$up" ]]; then
    echo "glusterd does not answer on its socket" >"$bed/why"
    exit 1
  fi
  make_volume "$volume" "$brick" "$bed/mount-a" "$bed/mount-b"
  if [[ ${#command[@]} -eq 0 ]]; then
    make_volume "$outage_volume" "$outage_brick" "$bed/mount-c" "$bed/mount-d"
    write_brick_helper
  fi
}

gluster_tests() {
  KW_NETWORK_MOUNTS="$bed/mount-a:$bed/mount-b" KW_NETWORK_OUTAGE_MOUNTS="$bed/mount-c:$bed/mount-d" \
    KW_NETWORK_BRICK_STOP="$bed/brick-outage stop" KW_NETWORK_BRICK_START="$bed/brick-outage start" run_tests
}

# Every step runs, whatever the one before it met.
gluster_teardown() {
  # Mounted or not by the mount table: a mount whose client has lost its brick answers no stat.
  local m
  for m in "$bed/mount-a" "$bed/mount-b" "$bed/mount-c" "$bed/mount-d"; do
    if awk -v m="$m" '$2 == m { found = 1 } END { exit !found }' /proc/self/mounts; then
      umount "$m" 2>/dev/null || umount -l "$m" 2>/dev/null
    fi
  done
  # The control sockets of the bed's processes lie outside it (their -S arguments): noted
  # before the volume stops, removed once they have ended.
  local pids=() sockets=() pid socket pidfile v
  # A brick the outage helper killed and no one started again has its socket noted by the helper.
  [[ -f "$bed/killed-sockets" ]] && mapfile -t sockets <"$bed/killed-sockets"
  for pidfile in $(find "$bed/run" -name '*.pid' 2>/dev/null | sort -r); do
    pid=$(cat "$pidfile" 2>/dev/null || true)
    [[ -n "$pid" ]] && kill -0 "$pid" 2>/dev/null || continue
    pids+=("$pid")
    socket=$(tr '\0' '\n' <"/proc/$pid/cmdline" 2>/dev/null | sed -n '/^-S$/{n;p;q}' || true)
    [[ -n "$socket" ]] && sockets+=("$socket")
  done
  if [[ -S "$sock" ]]; then
    for v in "$volume" "$outage_volume"; do gluster_cli volume stop "$v" force >/dev/null 2>&1 || true; done
  fi
  # The brick processes of the volumes, then glusterd: by the ids in their pid files.
  for pid in "${pids[@]}"; do
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
  done
  for socket in "${sockets[@]}"; do
    if [[ "$socket" == /var/run/gluster/*.socket || "$socket" == /run/gluster/*.socket ]]; then rm -f "$socket"; fi
  done
  rm -f "$brick_log" "$outage_brick_log"
  if [[ -f "$bed/made-run-folder" ]]; then rm -rf /var/run/gluster; fi
}

# ---- The CephFS bed (its making and tear-down in tests/support/cephfs-bed.sh) ----

# Its names are fixed below the bed's folder.
ceph_names() { :; }

ceph_tests() {
  # No outage volume: the outage test reports itself skipped with this reason, which the other
  # tests, given their mounts, do not read.
  KW_NETWORK_MOUNTS="$bed/mount-a:$bed/mount-b" KW_NETWORK_UNAVAILABLE="the CephFS bed has no outage volume" run_tests
}

# ---- One bed after the other ----

# seconds_since <$EPOCHREALTIME then>: the time since then in seconds, to a tenth.
seconds_since() {
  local now=$EPOCHREALTIME tenths
  # Microseconds once the decimal separator (a comma in some locales) is gone.
  tenths=$(((10#${now//[^0-9]/} - 10#${1//[^0-9]/}) / 100000))
  echo "$((tenths / 10)).$((tenths % 10))"
}

declare -A bed_titles=([gluster]=GlusterFS [ceph]=CephFS)

# run_bed <name>: makes the bed, runs the tests or the command on it and tears it down; its exit
# code is theirs. A subshell, so that its traps and names end with it; the bed's daemons that do
# not leave it on their own are its children, reaped as they end.
run_bed() (
  set -e
  # Not "name": the beds' functions have locals of that name, and an exit inside one of them runs
  # the tear-down where theirs hides this one.
  bed_name=$1
  export KW_NETWORK_BED=$bed_name
  echo "network test bed: ${bed_titles[$bed_name]}" >&2
  why=$("${bed_name}_check")
  if [[ -n "$why" ]]; then
    skip_tests "$why"
    exit
  fi
  # As the mount table will name it (no symbolic link in it), for the tear-down's look-ups there.
  bed=$(mktemp -d /tmp/kw-network.XXXXXX)
  bed=$(cd "$bed" && pwd -P)
  "${bed_name}_names"
  made=""
  trap 'end_bed $?' EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
  # Whatever fails here ends the subshell: the bed is torn down and the tests run without it.
  # The times are printed because each bed must add little to the test command.
  started=$EPOCHREALTIME
  "${bed_name}_make"
  made=1
  echo "network test bed: ${bed_titles[$bed_name]} made in $(seconds_since "$started") s" >&2
  set +e
  if [[ ${#command[@]} -gt 0 ]]; then
    KW_BENCH_SHARED_FOLDER="$bed/mount-a" KW_NETWORK_MOUNTS="$bed/mount-a:$bed/mount-b" "${command[@]}"
  else
    "${bed_name}_tests"
  fi
)

# end_bed <exit code>: the tear-down of run_bed's bed, whatever ended it; a bed that could not be
# made (not one interrupted) leaves the tests to report themselves skipped, with the reason its
# making left in the bed's "why".
end_bed() {
  local rc=$1 why
  trap - EXIT
  set +e
  why=$(cat "$bed/why" 2>/dev/null || echo "the ${bed_titles[$bed_name]} bed could not be made")
  local started=$EPOCHREALTIME
  "${bed_name}_teardown"
  rm -rf "$bed"
  echo "network test bed: ${bed_titles[$bed_name]} torn down in $(seconds_since "$started") s" >&2
  if [[ -z "$made" && $rc -ne 130 && $rc -ne 143 ]]; then
    skip_tests "$why"
    rc=$?
  fi
  exit "$rc"
}

trap 'exit 130' INT
trap 'exit 143' TERM
if [[ $(id -u) -ne 0 ]]; then skip_tests "not root (mounting the beds' file systems needs root)"; exit; fi
if [[ ! -c /dev/fuse ]]; then skip_tests "no /dev/fuse"; exit; fi
"$root/scripts/install-deps.sh"

rc=0
for name in "${beds[@]}"; do
  set +e
  run_bed "$name"
  bed_rc=$?
  set -e
  # An interrupted bed ends the run; a failing one leaves the others to run.
  if ((bed_rc == 130 || bed_rc == 143)); then exit "$bed_rc"; fi
  if ((bed_rc != 0)); then rc=$bed_rc; fi
done
exit "$rc"
