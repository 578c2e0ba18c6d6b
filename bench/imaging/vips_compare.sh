#!/bin/sh
# Times libvips (one thread) on the benchmark pages for the operations our transforms are
# compared with: rot d90, flip horizontal, resize 0.5 (linear kernel), 3x3 integer convolution,
# colourspace b-w. Each figure is the best CPU time (user + system) of 5 runs of the vips command,
# minus the best CPU time of "vips copy" on the same file (start-up, loading and writing), so it
# approximates the in-process work of one thread and holds up on a busy machine. Compare it with
# the CPU column of the threads:1 benchmarks. Prints MP/s per operation.
#   bench/imaging/vips_compare.sh <bench_imaging_transforms binary> [work folder]
set -eu
bench=$1
work=${2:-$(mktemp -d)}
export VIPS_CONCURRENCY=1
command -v vips >/dev/null || { echo "vips not installed (libvips-tools)"; exit 1; }
"$bench" --write-pages "$work"
printf '3 3 1 0\n-1 -1 -1\n-1 12 -1\n-1 -1 -1\n' > "$work/sharpen.mat"

best() { # best CPU time (user + system) in seconds of the command, over 5 runs
    python3 - "$@" <<'PY'
import os, subprocess, sys
best = 1e9
for _ in range(5):
    p = subprocess.Popen(sys.argv[1:])
    _, status, usage = os.wait4(p.pid, 0)
    if status != 0:
        sys.exit("command failed: " + " ".join(sys.argv[1:]))
    best = min(best, usage.ru_utime + usage.ru_stime)
print(f"{best:.4f}")
PY
}

for dpi in 300 600; do
    src="$work/page$dpi.v"
    vips copy "$work/page$dpi.ppm" "$src"
    mp=$(python3 -c "print(${dpi}*${dpi}*0 + (2480*3508 if ${dpi}==300 else 4960*7016)/1e6)")
    base=$(best vips copy "$src" "$work/out.v")
    for op in rot flip resize conv bw; do
        case $op in
            rot) t=$(best vips rot "$src" "$work/out.v" d90) ;;
            flip) t=$(best vips flip "$src" "$work/out.v" horizontal) ;;
            resize) t=$(best vips resize "$src" "$work/out.v" 0.5 --kernel linear) ;;
            conv) t=$(best vips conv "$src" "$work/out.v" "$work/sharpen.mat" --precision integer) ;;
            bw) t=$(best vips colourspace "$src" "$work/out.v" b-w) ;;
        esac
        python3 -c "
t, b, mp = $t, $base, $mp
net = max(t - b, 1e-4)
print(f'vips {\"$op\":7s} ${dpi} dpi: {t*1000:7.1f} ms CPU, {net*1000:7.1f} ms net of copy -> {mp/net:7.0f} MP/s')"
    done
done
