#!/usr/bin/env bash
# Soaks the driver of a host's life: plays host lives drawn from seeds on
# whole engines over the town, in JOBS processes at once, and prints the
# rule and seed of every failure. Each failing sequence is written to the
# output folder, where `hostlife --replay FILE` plays it again.
# Usage: scripts/hostlife.sh [--seeds FROM COUNT | --for SECONDS [--from N]] [--out DIR] [--shrink [RULE]]
#                            [--frame-wall] [--late-workers MS]
#   --seeds FROM COUNT  COUNT seeds from FROM (default: 1000 20)
#   --for SECONDS       seeds from --from on (default 1000) until the time is up
#   --out DIR           where failing sequences and pictures go (default:
#                       build/hostlife-soak)
#   --shrink [RULE]     also write a shorter sequence failing RULE (default:
#                       the first rule that failed); `hostlife --rules` lists them
#   --frame-wall        also judge frame-wall: on a quiet machine, with JOBS
#                       at most half the cores
#   --late-workers MS   each worker task starts up to MS ms late, as on a
#                       loaded machine
# JOBS (default: the cores, at most 4) processes share the seeds, and as many
# compile at once.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
from=1000 count=20 seconds="" out="" shrink=() judge=()
while [ $# -gt 0 ]; do
  case "$1" in
    --seeds) from="$2" count="$3"; shift 3 ;;
    --for) seconds="$2"; shift 2 ;;
    --from) from="$2"; shift 2 ;;
    --out) out="$2"; shift 2 ;;
    --shrink)
      shrink=(--shrink)
      if [ $# -gt 1 ] && [[ "$2" != --* ]]; then shrink+=("$2"); shift; fi
      shift ;;
    --frame-wall) judge+=(--frame-wall); shift ;;
    --late-workers) judge+=(--late-workers "$2"); shift 2 ;;
    *) echo "hostlife.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done
. "$root/scripts/build-tree.sh"
bash "$root/scripts/setup.sh"
cores=$(nproc)
JOBS=${JOBS:-$(( cores < 4 ? cores : 4 ))}
BUILD_DIR="${BUILD_DIR:-$root/build}"
configure_tree "$BUILD_DIR" > /dev/null
build_tree "$BUILD_DIR" hostlife
if [ ${#shrink[@]} -gt 1 ] && ! "$BUILD_DIR/tests/hostlife" --rules | awk '{print $1}' | grep -qxF "${shrink[1]}"; then
  echo "hostlife.sh: there is no rule ${shrink[1]}; \`hostlife --rules\` lists them" >&2
  exit 2
fi
out="${out:-$BUILD_DIR/hostlife-soak}"
mkdir -p "$out"
pids=()
for job in $(seq 0 $(( JOBS - 1 ))); do
  if [ -n "$seconds" ]; then
    # Each process plays its own stretch of seeds for the whole time.
    args=(--for "$seconds" --from $(( from + job * 1000000 )))
  else
    share=$(( (count + JOBS - 1) / JOBS ))
    start=$(( from + job * share ))
    left=$(( from + count - start ))
    [ "$left" -gt 0 ] || continue
    args=(--seeds "$start" $(( left < share ? left : share )))
  fi
  "$BUILD_DIR/tests/hostlife" "${args[@]}" --out "$out" "${shrink[@]}" "${judge[@]}" > "$out/job-$job.log" 2>&1 &
  pids+=($!)
done
status=0
for pid in "${pids[@]}"; do wait "$pid" || status=1; done
# Every failure, by seed and rule (whatever the rule's name); then what was
# played.
grep -h -E '^seed [0-9]+: [^ ]+ frame [0-9]+: ' "$out"/job-*.log || true
grep -h -E 'seeds played' "$out"/job-*.log | awk '{played += $1; failed += $4} END {print played " seeds played, " failed " failed"}'
exit $status
