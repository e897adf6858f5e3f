#!/usr/bin/env bash
# A real receiver for the tests: Debian's dump1090-mutability decoding recorded radio samples
# and serving base-station ("MSG") text on 127.0.0.1:PORT, as a station's receiver would.
# Usage: scripts/receiver_peer.sh PORT SAMPLES --pidfile FILE [--log FILE] [--loops N]
#                                 [--delay S] [--gap S]
#        scripts/receiver_peer.sh stop PIDFILE
#   SAMPLES  8-bit unsigned I/Q at 2.4 MS/s, the only rate this dump1090 build demodulates
#            (samples/modes1_sicily_2m4.uc8)
#   --loops  passes over SAMPLES, 0 for ever (default 0); after the last the port stays open
#   --delay  seconds of silence before the first pass, for clients to connect (default 1)
#   --gap    seconds of silence after each pass (default 2)
#   --log    dump1090's output (default PIDFILE.log)
# Start returns once the port listens; the pid file names the process group (dump1090 and the
# feeder), which stop ends. Exit status 0, 1 when dump1090 did not come up, 2 on bad arguments.
# SPDX-License-Identifier: MIT
set -euo pipefail
dump1090=/usr/bin/dump1090-mutability

listening() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

if [ "${1:-}" = stop ]; then
  pidfile=${2:?usage: receiver_peer.sh stop PIDFILE}
  [ -r "$pidfile" ] || exit 0
  pgid=$(<"$pidfile")
  # Never 0 or 1: to kill, -0 is the caller's own group and -1 every process it may signal.
  if ! [[ $pgid =~ ^[0-9]+$ ]] || ((pgid <= 1)); then
    echo "receiver_peer: no group id in $pidfile" >&2
    exit 1
  fi
  kill -TERM -- "-$pgid" 2>/dev/null || true
  for _ in {1..20}; do kill -0 -- "-$pgid" 2>/dev/null || break; sleep 0.1; done
  kill -KILL -- "-$pgid" 2>/dev/null || true
  rm -f "$pidfile"
  exit 0
fi

usage() {
  echo "usage: receiver_peer.sh PORT SAMPLES --pidfile FILE [--log FILE] [--loops N]" \
    "[--delay S] [--gap S]" >&2
  exit 2
}
[ $# -ge 2 ] || usage
port=$1 samples=$2
shift 2
pidfile="" log="" loops=0 delay=1 gap=2
while [ $# -ge 2 ]; do
  case $1 in
    --pidfile) pidfile=$2 ;;
    --log) log=$2 ;;
    --loops) loops=$2 ;;
    --delay) delay=$2 ;;
    --gap) gap=$2 ;;
    *) usage ;;
  esac
  shift 2
done
[ $# -eq 0 ] && [ -n "$pidfile" ] && [[ $port =~ ^[0-9]+$ ]] || usage
[ -r "$samples" ] || { echo "receiver_peer: cannot read $samples" >&2; exit 2; }
[ -x "$dump1090" ] || { echo "receiver_peer: $dump1090 is not installed" >&2; exit 2; }
# Someone else listening there would pass for the receiver.
listening "$port" && { echo "receiver_peer: port $port is taken" >&2; exit 2; }
log=${log:-$pidfile.log}
rm -f "$pidfile"

# Samples come through stdin with --throttle, at their own rate: with --ifile FILE dump1090
# would end at the file's end, usually before a client has connected. Silence is the centre
# value 127 for I and Q, two bytes a sample at 2.4 MS/s. A new session puts the feeder and
# dump1090 in one process group, whose id is the session leader's pid.
export samples loops delay gap pidfile dump1090 port
setsid bash -c '
  echo $$ >"$pidfile"
  silence() { # $1 seconds
    head -c "$(awk -v s="$1" "BEGIN { printf \"%d\", s * 2400000 * 2 }")" /dev/zero | tr "\0" "\177"
  }
  {
    silence "$delay"
    for ((i = 0; loops == 0 || i < loops; i++)); do cat "$samples"; silence "$gap"; done
    exec sleep infinity # stdin stays open: dump1090 keeps serving
  } | exec "$dump1090" --ifile - --iformat UC8 --throttle --quiet --net \
      --net-bind-address 127.0.0.1 --net-sbs-port "$port" --net-ri-port 0 --net-ro-port 0 \
      --net-bi-port 0 --net-bo-port 0 --net-http-port 0 --net-heartbeat 60
' >"$log" 2>&1 </dev/null &
leader=$!

for _ in {1..100}; do
  listening "$port" && [ -s "$pidfile" ] && exit 0
  kill -0 "$leader" 2>/dev/null || break
  sleep 0.1
done
echo "receiver_peer: dump1090 did not listen on port $port; its log:" >&2
cat "$log" >&2
[ -s "$pidfile" ] && bash "$0" stop "$pidfile"
exit 1
