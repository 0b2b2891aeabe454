#!/usr/bin/env bash
# Measures how close Varnel comes to the protocol's own pace, and what it costs the machine, and
# prints one table with every figure beside its target:
#   - Radio Info, Program ESN (the blank test, then the write) and one radio of the Production
#     Line window (the blank test with the serial number, the write, the read-back; with the
#     registry's share of it) against the simulated radio,
#     without pacing and at 9600 bit/s: wall time from the first request to the dialog ready,
#     the protocol's floor for the same traffic, the overhead, and the processor time used;
#   - start-up to the main window shown, and the peak resident memory after a Radio Info;
#   - the longest stretch without event processing on the user-interface thread while the window
#     runs Radio Info and Program ESN;
#   - then varnel-cli's own table, and the ESN registry's (VARNEL_BENCH_CLI=0 and
#     VARNEL_BENCH_REGISTRY=0 leave them out).
# One command from a fresh clone: installs what is missing, builds the release preset, runs.
#
# The floor is taken from the simulator's trace of each run: 101 ms for every read and write
# (the settle wait must pass start + 101 ms), 1001 ms for every end of exchange, and, when the
# line is paced, the wire time of the bytes that come back to the tool after each request: the
# echo of the request (which arrives while the request goes out) and the radio's answers, one
# unbroken run of 10-bit bytes at 9600 bit/s. The simulator hands each byte over at the start of
# its 1.04 ms slot, so a run of n bytes is complete (n - 1) slots after it starts; the floor
# counts it the same way, so that the head start the simulator gives is not taken as speed.
#
# The overhead outside the line is what is left of the wall time after the time spent on the line
# (from each request's first byte written to the last byte of its answers read: the wire, the
# pseudo-terminal and the simulated radio) and the protocol's waits: the tool's own share.
#
# VARNEL_BENCH_RUNS sets how many runs each figure takes (default 5); the median is reported.
# Settings live in a private folder per run; the user's own are neither read nor changed.
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${VARNEL_BENCH_RUNS:-5}
case "$runs" in
    '' | *[!0-9]* | 0) echo "bench.sh: VARNEL_BENCH_RUNS must be a positive number" >&2; exit 2 ;;
esac

bash scripts/install-deps.sh
cmake --preset release >/dev/null
if ! build_log=$(cmake --build --preset release --target varnel-bench varnel-gui-stall-bench \
    varnel-radio-sim 2>&1); then
    printf '%s\n' "$build_log" >&2
    exit 1
fi

bench=build/release/bench/varnel-bench
stall_bench=build/release/bench/varnel-gui-stall-bench
sim=build/release/tools/radio-sim/varnel-radio-sim
profile=tools/radio-sim/profiles/blank.profile
# VARNEL_BENCH_DISPLAY=xvfb runs the window on a real X display (a private Xvfb) instead of
# offscreen, so that what drawing costs beside the exchange is counted as a user would see it.
display=${VARNEL_BENCH_DISPLAY:-offscreen}
case "$display" in
    offscreen) export QT_QPA_PLATFORM=offscreen ;;
    xvfb)
        if [ -z "${VARNEL_BENCH_ON_XVFB:-}" ]; then
            command -v xvfb-run >/dev/null || { echo "bench.sh: xvfb-run is not installed" >&2; exit 2; }
            VARNEL_BENCH_ON_XVFB=1 exec xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" "$@"
        fi
        export QT_QPA_PLATFORM=xcb ;;
    *) echo "bench.sh: VARNEL_BENCH_DISPLAY must be offscreen or xvfb" >&2; exit 2 ;;
esac

work=$(mktemp -d "${TMPDIR:-/tmp}/varnel-bench.XXXXXX")
sim_pid=""
stop_sim() {
    if [ -n "$sim_pid" ]; then
        kill -TERM "$sim_pid" 2>/dev/null || true
        wait "$sim_pid" 2>/dev/null || true
        sim_pid=""
    fi
}
cleanup() {
    stop_sim
    if declare -F stop_postgres >/dev/null; then
        stop_postgres
    fi
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# Starts a fresh simulated radio (a blank one each time, so that the ESN write always lands) and
# sets device to the line it plays.
start_sim() {
    # The last run's trace goes first: the new process truncates it only once it runs, and until
    # then the wait below would read the old device.
    rm -f "$work/trace"
    "$sim" --profile "$profile" --trace "$@" >"$work/trace" 2>"$work/sim.err" &
    sim_pid=$!
    for _ in $(seq 1 100); do
        [ -s "$work/trace" ] && break
        if ! kill -0 "$sim_pid" 2>/dev/null; then
            echo "bench.sh: the simulated radio did not start:" >&2
            cat "$work/sim.err" >&2
            exit 1
        fi
        sleep 0.05
    done
    device=$(head -n 1 "$work/trace")
    if [ ! -c "$device" ]; then
        echo "bench.sh: the simulated radio gave no device" >&2
        exit 1
    fi
}

# The floor of the traffic in a trace and the protocol's waits within it, in ms; $2 is 1 when
# the line was paced.
floor_ms() {
    awk -v paced="$2" '
        function hex(s,    i, v) {
            v = 0
            for (i = 1; i <= length(s); i++) {
                v = v * 16 + index("0123456789ABCDEF", toupper(substr(s, i, 1))) - 1
            }
            return v
        }
        # Requests the radio took: "tool->radio  BYTES  | #N what". Each starts a new run of
        # bytes back to the tool.
        $3 == "tool->radio" && / \| #[0-9]/ {
            if (run > 0) slots += run - 1
            run = 0
            first = hex($4)
            opcode = int(first / 16) == 15 ? hex($5) : int(first / 16)
            if (opcode == 35 || opcode == 24) waits += 101
            else if (opcode == 16) waits += 1001
        }
        # Bytes that come back to the tool: the echo and every answer.
        $3 == "line->tool" || $3 == "radio->tool" {
            for (i = 4; i <= NF && $i != "|" && $i != "--"; i++) run++
        }
        END {
            if (run > 0) slots += run - 1
            printf "%.3f %d\n", waits + (paced ? slots * 10000 / 9600 : 0), waits
        }
    ' "$1"
}

# The value of key=value in a line of the bench program's output.
field() {
    printf '%s\n' "$1" | tr ' ' '\n' | sed -n "s/^$2=//p"
}

median() {
    sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.3f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# Runs one kind of exchange $runs times, each against a fresh radio; $1 is info or esn, $2 is 0
# or 1 for the pacing. Sets wall, floor, overhead_pct, own_pct (the part of the overhead spent
# in the tool rather than on the line), cpu, cpu_pct (medians), and for info
# painted_pct (the overhead up to the dialog's first paint) and rss_kb (the largest).
measure_exchange() {
    local kind=$1 paced=$2 i out walls="" floors="" overheads="" cpus="" cpu_pcts="" rsses=""
    local painted_pcts="" owns="" registries="" waits
    local sim_args=()
    [ "$paced" = 1 ] && sim_args=(--pace)
    for i in $(seq 1 "$runs"); do
        start_sim "${sim_args[@]}"
        if ! out=$("$bench" "$kind" "$device" 2>"$work/bench.err"); then
            echo "bench.sh: the $kind exchange failed:" >&2
            cat "$work/bench.err" >&2
            exit 1
        fi
        stop_sim
        local w c f
        w=$(field "$out" wall_ms)
        c=$(field "$out" cpu_ms)
        read -r f waits < <(floor_ms "$work/trace" "$paced")
        owns+=$(awk -v w="$w" -v l="$(field "$out" line_ms)" -v t="$waits" -v f="$f" \
            'BEGIN { printf "%.4f", (w - l - t) * 100 / f }')$'\n'
        walls+="$w"$'\n'
        floors+="$f"$'\n'
        overheads+=$(awk -v w="$w" -v f="$f" 'BEGIN { printf "%.4f", (w - f) * 100 / f }')$'\n'
        cpus+="$c"$'\n'
        cpu_pcts+=$(awk -v w="$w" -v c="$c" 'BEGIN { printf "%.4f", c * 100 / w }')$'\n'
        if [ "$kind" = station ]; then
            registries+="$(field "$out" registry_ms)"$'\n'
        fi
        if [ "$kind" = info ]; then
            rsses+="$(field "$out" maxrss_kb)"$'\n'
            painted_pcts+=$(awk -v p="$(field "$out" painted_ms)" -v f="$f" \
                'BEGIN { printf "%.4f", (p - f) * 100 / f }')$'\n'
        fi
    done
    wall=$(printf '%s' "$walls" | median)
    floor=$(printf '%s' "$floors" | median)
    overhead_pct=$(printf '%s' "$overheads" | median)
    own_pct=$(printf '%s' "$owns" | median)
    cpu=$(printf '%s' "$cpus" | median)
    cpu_pct=$(printf '%s' "$cpu_pcts" | median)
    if [ "$kind" = station ]; then
        registry_ms=$(printf '%s' "$registries" | median)
    fi
    if [ "$kind" = info ]; then
        rss_kb=$(printf '%s' "$rsses" | sort -g | tail -n 1)
        painted_pct=$(printf '%s' "$painted_pcts" | median)
    fi
}

rows=()
row() {  # figure, measured, target, verdict
    rows+=("$(printf '| %-54s | %-28s | %-8s | %-17s |' "$1" "$2" "$3" "$4")")
}
verdict() {  # value, limit, "le" or "lt"
    awk -v v="$1" -v l="$2" -v op="$3" 'BEGIN { ok = (op == "le") ? v <= l : v < l; print ok ? "met" : "MISSED" }'
}

echo "Measuring with $runs runs per figure (median) on $(nproc) cores," \
    "load average $(cut -d' ' -f1-3 /proc/loadavg)..." >&2
peak_rss_kb=0
for kind in info esn station; do
    for paced in 0 1; do
        measure_exchange "$kind" "$paced"
        case "$kind" in
            info) name="Radio Info" ;;
            esn) name="Program ESN" ;;
            station) name="Production Line, one radio" ;;
        esac
        pace=$([ "$paced" = 1 ] && echo "9600 bit/s" || echo "no pacing")
        row "$name, $pace: wall time" "$(printf '%.1f ms' "$wall")" "-" ""
        row "$name, $pace: floor" "$(printf '%.1f ms' "$floor")" "-" ""
        row "$name, $pace: overhead" "$(printf '%.2f %% (%.1f ms)' "$overhead_pct" \
            "$(awk -v w="$wall" -v f="$floor" 'BEGIN { print w - f }')")" "<= 1 %" \
            "$(verdict "$overhead_pct" 1 le)"
        row "$name, $pace: overhead outside the line" "$(printf '%.2f %%' "$own_pct")" "-" \
            "(for information)"
        if [ "$kind" = station ]; then
            row "$name, $pace: the registry's share" "$(printf '%.1f ms' "$registry_ms")" "-" \
                "(for information)"
        fi
        if [ "$kind" = info ]; then
            row "$name, $pace: overhead to first paint" "$(printf '%.2f %%' "$painted_pct")" \
                "-" "(for information)"
        fi
        row "$name, $pace: CPU time" "$(printf '%.1f ms = %.2f %% of wall' "$cpu" "$cpu_pct")" \
            "<= 2 %" "$(verdict "$cpu_pct" 2 le)"
        if [ "$kind" = info ] && [ "$rss_kb" -gt "$peak_rss_kb" ]; then
            peak_rss_kb=$rss_kb
        fi
    done
done

startups=""
startup_paints=""
for _ in $(seq 1 "$runs"); do
    if ! out=$("$bench" startup 2>"$work/bench.err"); then
        echo "bench.sh: the start-up run failed:" >&2
        cat "$work/bench.err" >&2
        exit 1
    fi
    startups+="$(field "$out" startup_ms)"$'\n'
    startup_paints+="$(field "$out" painted_ms)"$'\n'
done
startup=$(printf '%s' "$startups" | median)
startup_painted=$(printf '%s' "$startup_paints" | median)
row "Start-up to main window shown ($display)" "$(printf '%.1f ms' "$startup")" "< 250 ms" \
    "$(verdict "$startup" 250 lt)"
row "Start-up to main window's first paint" "$(printf '%.1f ms' "$startup_painted")" "< 250 ms" \
    "$(verdict "$startup_painted" 250 lt)"
rss_mb=$(awk -v k="$peak_rss_kb" 'BEGIN { printf "%.1f", k / 1024 }')
row "Peak resident memory after Radio Info" "$rss_mb MB" "< 60 MB" "$(verdict "$rss_mb" 60 lt)"

# The longest the user-interface thread goes without serving its events while the window runs an
# exchange at 9600 bit/s: the longest the window could not have painted or taken a click.
stall_info=""
stall_esn=""
for _ in $(seq 1 "$runs"); do
    if ! out=$("$stall_bench" tools/radio-sim/profiles 2>"$work/stall.err"); then
        echo "bench.sh: the stall run failed:" >&2
        cat "$work/stall.err" >&2
        exit 1
    fi
    stall_info+="$(printf '%s\n' "$out" | grep '^radio-info ' | sed 's/.*longest_stall_ms=//')"$'\n'
    stall_esn+="$(printf '%s\n' "$out" | grep '^program-esn ' | sed 's/.*longest_stall_ms=//')"$'\n'
done
stall_info=$(printf '%s' "$stall_info" | median)
stall_esn=$(printf '%s' "$stall_esn" | median)
row "Radio Info: longest stretch without event processing" "$(printf '%.0f ms' "$stall_info")" \
    "< 50 ms" "$(verdict "$stall_info" 50 lt)"
row "Program ESN: longest stretch without event processing" "$(printf '%.0f ms' "$stall_esn")" \
    "< 50 ms" "$(verdict "$stall_esn" 50 lt)"

printf '| %-54s | %-28s | %-8s | %-17s |\n' "Figure" "Measured" "Target" "Result"
printf '|%s|%s|%s|%s|\n' "$(printf -- '-%.0s' {1..56})" "$(printf -- '-%.0s' {1..30})" \
    "$(printf -- '-%.0s' {1..10})" "$(printf -- '-%.0s' {1..19})"
printf '%s\n' "${rows[@]}"

# ---------------------------------------------------------------------------------------------
# varnel-cli: start-up, an info run against the simulated radio beside the protocol's floor, and
# the peak resident memory of that run. A table of its own, after the one above.
# ---------------------------------------------------------------------------------------------
measure_cli() {
    local cli=build/release/cli/varnel-cli
    if ! build_log=$(cmake --build --preset release --target varnel-cli varnel-radio-sim 2>&1); then
        printf '%s\n' "$build_log" >&2
        exit 1
    fi
    # GNU time gives the peak resident memory of a child; Debian's package "time".
    VARNEL_EXTRA_PACKAGES=time bash scripts/install-deps.sh
    # The tool reads the app's settings: a private, empty folder, so --port alone decides.
    export XDG_CONFIG_HOME="$work/cli-config"
    mkdir -p "$XDG_CONFIG_HOME"

    # Start-up: the whole process, from before the fork to its exit, as a script sees it.
    local i t0 t1 versions="" walls="" floors="" overheads="" rss="" f waits
    for i in $(seq 1 $((runs * 4))); do
        t0=$EPOCHREALTIME
        "$cli" --version >/dev/null
        t1=$EPOCHREALTIME
        versions+=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", (b - a) * 1000 }')$'\n'
    done

    # Info: the process's wall time from start to exit, against the floor of its traffic.
    for i in $(seq 1 "$runs"); do
        start_sim
        t0=$EPOCHREALTIME
        if ! "$cli" --port "$device" info >/dev/null 2>"$work/cli.err"; then
            echo "bench.sh: varnel-cli info failed:" >&2
            cat "$work/cli.err" >&2
            exit 1
        fi
        t1=$EPOCHREALTIME
        stop_sim
        local w
        w=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", (b - a) * 1000 }')
        read -r f waits < <(floor_ms "$work/trace" 0)
        walls+="$w"$'\n'
        floors+="$f"$'\n'
        overheads+=$(awk -v w="$w" -v f="$f" 'BEGIN { printf "%.4f", (w - f) * 100 / f }')$'\n'
    done

    # Peak resident memory of an info run, in a run of its own (GNU time is one more process).
    for i in $(seq 1 "$runs"); do
        start_sim
        /usr/bin/time -f '%M' -o "$work/cli.rss" "$cli" --port "$device" info >/dev/null 2>&1
        stop_sim
        rss+="$(tail -n 1 "$work/cli.rss")"$'\n'
    done

    local version wall floor overhead rss_kb rss_mb
    version=$(printf '%s' "$versions" | median)
    wall=$(printf '%s' "$walls" | median)
    floor=$(printf '%s' "$floors" | median)
    overhead=$(printf '%s' "$overheads" | median)
    rss_kb=$(printf '%s' "$rss" | sort -g | tail -n 1)
    rss_mb=$(awk -v k="$rss_kb" 'BEGIN { printf "%.1f", k / 1024 }')

    local cli_rows=()
    cli_row() {
        cli_rows+=("$(printf '| %-54s | %-28s | %-8s | %-17s |' "$1" "$2" "$3" "$4")")
    }
    cli_row "varnel-cli --version, whole process" "$(printf '%.2f ms' "$version")" "< 10 ms" \
        "$(verdict "$version" 10 lt)"
    cli_row "varnel-cli info, no pacing: wall time" "$(printf '%.1f ms' "$wall")" "-" ""
    cli_row "varnel-cli info, no pacing: floor" "$(printf '%.1f ms' "$floor")" "-" ""
    cli_row "varnel-cli info, no pacing: overhead" "$(printf '%.2f %% (%.1f ms)' "$overhead" \
        "$(awk -v w="$wall" -v f="$floor" 'BEGIN { print w - f }')")" "<= 1 %" \
        "$(verdict "$overhead" 1 le)"
    cli_row "varnel-cli info: peak resident memory" "$rss_mb MB" "< 10 MB" \
        "$(verdict "$rss_mb" 10 lt)"

    echo
    printf '| %-54s | %-28s | %-8s | %-17s |\n' "Figure" "Measured" "Target" "Result"
    printf '|%s|%s|%s|%s|\n' "$(printf -- '-%.0s' {1..56})" "$(printf -- '-%.0s' {1..30})" \
        "$(printf -- '-%.0s' {1..10})" "$(printf -- '-%.0s' {1..19})"
    printf '%s\n' "${cli_rows[@]}"
}
if [ "${VARNEL_BENCH_CLI:-1}" = 1 ]; then
    measure_cli
fi

# ---------------------------------------------------------------------------------------------
# The ESN registry's own time (bench/RegistryBench.cpp): reserve and settle per programmed radio,
# for one station and for 8 stations racing for one pool, and checking one ESN in a registry of a
# thousand and of a million entries. Medians and 99th percentiles; a table of its own.
# ---------------------------------------------------------------------------------------------
measure_registry() {
    local reg=build/release/bench/varnel-registry-bench
    if ! build_log=$(cmake --build --preset release --target varnel-registry-bench 2>&1); then
        printf '%s\n' "$build_log" >&2
        exit 1
    fi
    local dir="$work/registry" out reg_rows=()
    mkdir -p "$dir"
    reg_row() {
        reg_rows+=("$(printf '| %-54s | %-28s | %-8s | %-17s |' "$1" "$2" "$3" "$4")")
    }
    # "median_ms=.. p99_ms=.." of the line of out that starts with $1.
    figures() {
        local line
        line=$(printf '%s\n' "$out" | grep "^$1:")
        median_ms=$(field "${line#*: }" median_ms)
        p99_ms=$(field "${line#*: }" p99_ms)
    }
    per_radio() {  # label, stations, exchange ms, with a target or not[, location]
        if ! out=$("$reg" cycle "${5:-$dir/cycle.sqlite}" "$2" $((200 / $2)) "$3" \
            2>"$work/reg.err"); then
            echo "bench.sh: the registry's cycle run failed:" >&2
            cat "$work/reg.err" >&2
            exit 1
        fi
        figures "cycle stations=$2 exchange_ms=$3"
        if [ "$4" = target ]; then
            reg_row "$1" "$(printf 'median %.1f ms, p99 %.1f ms' "$median_ms" "$p99_ms")" \
                "< 5/20 ms" "$(verdict "$median_ms" 5 lt) / $(verdict "$p99_ms" 20 lt)"
        else
            reg_row "$1" "$(printf 'median %.1f ms, p99 %.1f ms' "$median_ms" "$p99_ms")" "-" \
                "(for information)"
        fi
    }
    per_radio "SQLite registry, 1 station: reserve+settle" 1 0 target
    per_radio "SQLite registry, 8 stations racing: reserve+settle" 8 200 target
    per_radio "SQLite registry, 8 stations back to back" 8 0 info
    # Every reservation and every settlement is a commit synced to the disk: its floor.
    local t0 t1 sync_ms
    t0=$EPOCHREALTIME
    dd if=/dev/zero of="$dir/sync" bs=4k count=100 oflag=dsync 2>/dev/null
    t1=$EPOCHREALTIME
    sync_ms=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.2f", (b - a) * 10 }')
    reg_row "The disk's synced 4 KiB write (two commits per radio)" "$sync_ms ms" "-" \
        "(for information)"

    check_rows "SQLite registry" "$dir/check-%s.sqlite"
    if [ -x "$pg_bin/pg_ctl" ]; then
        start_postgres
        local socket="postgresql://varnel@/%s?host=$pg_dir&port=$pg_port"
        local tcp="postgresql://varnel:bench@127.0.0.1:$pg_port/%s"
        local kind uri
        for kind in socket tcp; do
            [ "$kind" = socket ] && uri=$socket || uri=$tcp
            pg_database cycle_$kind
            # shellcheck disable=SC2059
            uri=$(printf "$uri" cycle_$kind)
            per_radio "PostgreSQL ($kind), 1 station: reserve+settle" 1 0 target "$uri"
            per_radio "PostgreSQL ($kind), 8 stations racing: reserve+settle" 8 200 target "$uri"
            per_radio "PostgreSQL ($kind), 8 stations back to back" 8 0 info "$uri"
        done
        pg_database check_1000
        pg_database check_1000000
        # shellcheck disable=SC2059
        check_rows "PostgreSQL (socket)" "$(printf "$socket" 'check_%s')"
        stop_postgres
    else
        reg_row "PostgreSQL registry" "not measured: no $pg_bin/pg_ctl" "-" "(postgresql)"
    fi
    rm -rf "$dir"

    echo
    printf '| %-54s | %-28s | %-8s | %-17s |\n' "Figure" "Measured" "Target" "Result"
    printf '|%s|%s|%s|%s|\n' "$(printf -- '-%.0s' {1..56})" "$(printf -- '-%.0s' {1..30})" \
        "$(printf -- '-%.0s' {1..10})" "$(printf -- '-%.0s' {1..19})"
    printf '%s\n' "${reg_rows[@]}"
}

# The rows of checking one ESN at a thousand and at a million entries: label, location with %s
# for the number of entries.
check_rows() {
    local n small_held
    for n in 1000 1000000; do
        # shellcheck disable=SC2059
        if ! out=$("$reg" check "$(printf "$2" "$n")" "$n" 2>"$work/reg.err"); then
            echo "bench.sh: the registry's check run failed:" >&2
            cat "$work/reg.err" >&2
            exit 1
        fi
        figures "find entries=$n"
        local find_median=$median_ms find_p99=$p99_ms
        figures "held entries=$n"
        if [ "$n" = 1000 ]; then
            small_held=$median_ms
            reg_row "$1, 1,000 entries: check one ESN" \
                "$(printf 'median %.3f ms, p99 %.3f ms' "$median_ms" "$p99_ms")" "-" ""
        else
            # No growth with the registry's size: within twice the figure at 1,000, or 0.05 ms.
            local limit
            limit=$(awk -v s="$small_held" 'BEGIN { l = 2 * s; print (l < 0.05) ? 0.05 : l }')
            reg_row "$1, 1,000,000 entries: check one ESN" \
                "$(printf 'median %.3f ms, p99 %.3f ms' "$median_ms" "$p99_ms")" "no growth" \
                "$(verdict "$median_ms" "$limit" le)"
        fi
        reg_row "  (Find alone, $n entries)" \
            "$(printf 'median %.3f ms, p99 %.3f ms' "$find_median" "$find_p99")" "-" ""
        figures "next entries=$n"
        reg_row "  (next free ESN of a filled pool, $n entries)" \
            "$(printf 'median %.1f ms, p99 %.1f ms' "$median_ms" "$p99_ms")" "-" ""
    done
}

# A PostgreSQL server of the benchmark's own, with the server's durable defaults (fsync and
# synchronous commit on, as a line's server runs): in a folder under /tmp (a socket's path is
# short), as nobody when run as root (the server refuses root), on a Unix socket there and on TCP
# loopback with a password. Stopped by stop_postgres, and by cleanup on any exit.
pg_bin=/usr/lib/postgresql/15/bin
pg_dir=""
pg_port=""
pg_as=()
start_postgres() {
    pg_dir=$(mktemp -d /tmp/varnel-bench-pg.XXXXXX)
    if [ "$(id -u)" = 0 ]; then
        chown nobody: "$pg_dir"
        pg_as=(setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups)
    fi
    echo bench > "$pg_dir/password"
    [ ${#pg_as[@]} -eq 0 ] || chown nobody: "$pg_dir/password"
    if ! (cd "$pg_dir" && "${pg_as[@]}" "$pg_bin/initdb" -D "$pg_dir/data" -U varnel \
        --auth-local=trust --auth-host=scram-sha-256 --pwfile="$pg_dir/password" -E UTF8 \
        --locale=C --no-instructions >"$pg_dir/initdb.log" 2>&1); then
        echo "bench.sh: initdb failed:" >&2
        cat "$pg_dir/initdb.log" >&2
        exit 1
    fi
    pg_port=$(( 20000 + RANDOM % 20000 ))
    printf "port = %s\nlisten_addresses = '127.0.0.1'\nunix_socket_directories = '%s'\n" \
        "$pg_port" "$pg_dir" >> "$pg_dir/data/postgresql.auto.conf"
    if ! (cd "$pg_dir" && "${pg_as[@]}" "$pg_bin/pg_ctl" -D "$pg_dir/data" -l "$pg_dir/server.log" \
        -w start >/dev/null 2>&1); then
        echo "bench.sh: the PostgreSQL server did not start:" >&2
        cat "$pg_dir/server.log" >&2
        exit 1
    fi
}
pg_database() {
    "$pg_bin/psql" -q -h "$pg_dir" -p "$pg_port" -U varnel -d postgres \
        -c "CREATE DATABASE $1" >/dev/null
}
stop_postgres() {
    if [ -n "$pg_dir" ]; then
        (cd "$pg_dir" && "${pg_as[@]}" "$pg_bin/pg_ctl" -D "$pg_dir/data" -m fast -w stop \
            >/dev/null 2>&1) || true
        rm -rf "$pg_dir"
        pg_dir=""
    fi
}

if [ "${VARNEL_BENCH_REGISTRY:-1}" = 1 ]; then
    measure_registry
fi
