#!/usr/bin/env bash
# Mimora's idle footprint: starts it on a virtual X server with a tray host, in a new
# home, closes the popover that opens on a first launch, lets it idle and reports its
# proportional set size, CPU time and wake-ups (context switches of all its threads);
# then opens and closes the popover and the search window and measures the same again.
#
#   bench/idle_footprint.sh [build-folder] [idle-seconds] [--mappings]   (defaults: build 60)
#
# --mappings also lists the largest holders of that size (files and anonymous memory), to
# find what grew.
set -euo pipefail
build=${1:-build}
idle=${2:-60}
mappings=${3:-}
app="$build/bin/mimora"
[ -x "$app" ] || { echo "no $app: build first (./test.sh or cmake --build $build)" >&2; exit 1; }
for tool in Xvfb trayer xdotool xwininfo; do
  command -v "$tool" >/dev/null || { echo "$tool is needed" >&2; exit 1; }
done

home=$(mktemp -d)
n=77
while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
export DISPLAY=":$n"
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null || true; rm -rf "$home"; }
trap cleanup EXIT

# -noreset: the server would refuse connections while it resets after each lone tool leaves.
Xvfb "$DISPLAY" -screen 0 1280x800x24 -nolisten tcp -noreset >/dev/null 2>&1 & pids+=($!)
for _ in $(seq 600); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
trayer --edge top --align right --widthtype pixel --width 200 --heighttype pixel --height 28 >/dev/null 2>&1 & pids+=($!)
# Waits are long enough for a machine busy with a build; each ends as soon as its thing is there.
for _ in $(seq 600); do xwininfo -root -tree | grep -q '"panel" "trayer"' && break; sleep 0.1; done

mkdir -p "$home/run"
env -u DBUS_SESSION_BUS_ADDRESS HOME="$home" XDG_RUNTIME_DIR="$home/run" QT_QPA_PLATFORM=xcb "$app" >/dev/null 2>&1 &
app_pid=$!
pids+=($app_pid)

# The first launch opens the popover once; a click on the dot closes it.
for _ in $(seq 600); do xdotool search --onlyvisible --name '^Mimora$' >/dev/null 2>&1 && break; sleep 0.1; done
dot=
for _ in $(seq 600); do
  dot=$(xwininfo -root -tree | sed -n 's/.*("mimora" "Mimora")  \([0-9]*\)x\([0-9]*\)+[-0-9]*+[-0-9]*  +\([-0-9]*\)+\([-0-9]*\).*/\1 \2 \3 \4/p' |
        awk '$1 <= 64 && $2 <= 64 && $1 > 4 {print int($3 + $1 / 2), int($4 + $2 / 2); exit}')
  [ -n "$dot" ] && break
  sleep 0.1
done
[ -n "$dot" ] || { echo "no dot in the tray" >&2; exit 1; }
xdotool mousemove $dot click 1
sleep 2
if xdotool search --onlyvisible --name '^Mimora$' >/dev/null 2>&1; then echo "the popover did not close" >&2; exit 1; fi

ticks() { awk '{print $14 + $15}' "/proc/$app_pid/stat"; }
pss_kb() { awk '/^Pss:/ {print $2}' "/proc/$app_pid/smaps_rollup"; }
# Context switches per thread, "tid count": a sum over the threads alive at each end would
# lose the switches of threads that ended in between (and go negative); the difference is
# taken per thread instead, a thread started meanwhile counting from zero.
switches() {
  for t in /proc/"$app_pid"/task/*; do
    awk -v tid="${t##*/}" '/ctxt_switches/ {s += $2} END {if (NR) print tid, s}' "$t/status" 2>/dev/null || true
  done
}
woke() { # before-file after-file: switches made by threads alive at the end, and threads that ended
  awk 'NR == FNR {before[$1] = $2; next} {w += $2 - before[$1]; seen[$1] = 1}
       END {for (t in before) if (!(t in seen)) gone++; print w + 0, gone + 0}' "$1" "$2"
}
hz=$(getconf CLK_TCK)
t0=$(ticks); switches >"$home/s0"
sleep "$idle"
t1=$(ticks); switches >"$home/s1"
pss=$(pss_kb)

cpu_s=$(awk -v a="$t0" -v b="$t1" -v hz="$hz" 'BEGIN {printf "%.2f", (b - a) / hz}')
cpu_pct=$(awk -v a="$t0" -v b="$t1" -v hz="$hz" -v s="$idle" 'BEGIN {printf "%.3f", 100 * (b - a) / hz / s}')
read -r wakeups ended < <(woke "$home/s0" "$home/s1")
echo "idle seconds:          $idle"
echo "proportional set size: $((pss / 1024)) MB ($pss kB)"
echo "CPU time while idle:   ${cpu_s} s (${cpu_pct} % of one core)"
echo "wake-ups (ctx switches, all threads): $wakeups ($(awk -v w="$wakeups" -v s="$idle" 'BEGIN {printf "%.2f", w / s}') per second)"
# Both windows opened and closed again: the popover from the dot, the search window by a
# second start with a query; then the same idle spell once more.
xdotool mousemove $dot click 1
for _ in $(seq 600); do xdotool search --onlyvisible --name '^Mimora$' >/dev/null 2>&1 && break; sleep 0.1; done
sleep 2
popover_pss=$(pss_kb)
xdotool mousemove $dot click 1
sleep 1
env -u DBUS_SESSION_BUS_ADDRESS HOME="$home" XDG_RUNTIME_DIR="$home/run" QT_QPA_PLATFORM=xcb "$app" --search starter >/dev/null 2>&1
win=""
for _ in $(seq 600); do win=$(xdotool search --onlyvisible --name '^Search Memory' 2>/dev/null | head -1); [ -n "$win" ] && break; sleep 0.1; done
[ -n "$win" ] || { echo "the search window did not open" >&2; exit 1; }
sleep 2
search_pss=$(pss_kb)
xdotool windowfocus --sync "$win" key Escape Escape
for _ in $(seq 600); do xdotool search --onlyvisible --name '^Search Memory' >/dev/null 2>&1 || break; sleep 0.1; done
if xdotool search --onlyvisible --name '^Search Memory' >/dev/null 2>&1; then echo "the search window did not close" >&2; exit 1; fi
sleep 3 # the release after the last window closed
t2=$(ticks); switches >"$home/s2"
sleep "$idle"
t3=$(ticks); switches >"$home/s3"
after_pss=$(pss_kb)
read -r after_wakeups after_ended < <(woke "$home/s2" "$home/s3")
echo "with the popover open:          $((popover_pss / 1024)) MB ($popover_pss kB)"
echo "with the search window open:    $((search_pss / 1024)) MB ($search_pss kB)"
echo "after closing both, idle again: $((after_pss / 1024)) MB ($after_pss kB), CPU $(awk -v a="$t2" -v b="$t3" -v hz="$hz" 'BEGIN {printf "%.2f", (b - a) / hz}') s, wake-ups $after_wakeups"
if [ "$mappings" = --mappings ]; then
  echo "largest holders (PSS kB):"
  awk '/^[0-9a-f]+-[0-9a-f]+ / {name = (NF >= 6 ? $6 : "[anon]")} /^Pss:/ {pss[name] += $2}
       END {for (n in pss) printf "%8d  %s\n", pss[n], n}' "/proc/$app_pid/smaps" | sort -rn | head -15
fi
[ "$ended" -eq 0 ] || echo "threads that ended while idle (their last switches are not counted): $ended"
