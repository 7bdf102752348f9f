#!/usr/bin/env bash
# Long use: the real binary on a display of its own runs a 1-second slideshow through SOURCE (an
# archive or a folder) with the thumbnail strip shown, as a user starts it: with the 1-second
# interval kept in its settings, once the first picture shows, M shows the strip (checked on the
# screen) and S starts the slideshow. Every minute it prints the process's resident memory, open
# descriptors, threads, the bytes read so far and the scratch folder's size and file count; the
# scratch folder is also looked at four times a second. At the end: memory at the end against memory after 2 minutes (within 10%),
# descriptors and threads flat, what the scratch folder held while stepping, and a clean close
# (exit 0, the slideshow's settings written).
#   usage: bench/soak.sh [--minutes N] PATH_TO_Vavevizez SOURCE      (default 30 minutes)
# Figures only: nothing here is a test. Run it without nice; say what else ran on the machine.
set -uo pipefail
minutes=30
if [ "${1:-}" = --minutes ]; then minutes=${2:?}; shift 2; fi
exe=${1:?usage: soak.sh [--minutes N] PATH_TO_Vavevizez SOURCE}
source_path=$(realpath "${2:?usage: soak.sh [--minutes N] PATH_TO_Vavevizez SOURCE}")
. "$(dirname "$0")/../tests/e2e/session.sh"
portable_copy
start_display
scratch="$work/bin/temp"

# The scratch folder's files: count, bytes and their paths below it.
scratch_files() { find "$scratch" -type f -printf '%s %P\n' 2>/dev/null; }
# pid's resident memory in kB, descriptors, threads and bytes read so far.
rss_kb() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status" 2>/dev/null; }
fds() { find "/proc/$1/fd" -mindepth 1 -maxdepth 1 2>/dev/null | wc -l; }
threads() { find "/proc/$1/task" -mindepth 1 -maxdepth 1 2>/dev/null | wc -l; }
read_bytes() { awk '/^rchar:/ { print $2 }' "/proc/$1/io" 2>/dev/null; }
# How often the colour at the window's middle changed between LOOKS looks, taken as fast as a
# screen grab allows (a second or more apart on a busy machine): "CHANGES SECONDS".
colour_changes() {
    local changes=0 before now from=$SECONDS
    before=$(centre_colour)
    for _ in $(seq "$1"); do
        sleep 0.3
        now=$(centre_colour)
        [ "$now" != "$before" ] && changes=$((changes + 1))
        before=$now
    done
    echo "$changes $((SECONDS - from))"
}

echo "soak: $source_path, $minutes min, 1-second slideshow, strip shown; $(nproc) cores," \
     "load $(cut -d' ' -f1-3 /proc/loadavg) at start"
# The colour at X Y of the viewer's window (from its top left), as #RRGGBB.
colour_at() {
    eval "$(xdotool getwindowgeometry --shell "$(window)")"
    /usr/bin/import -window root "$work/shot.png" 2>/dev/null || return 1
    /usr/bin/convert "$work/shot.png" -crop "1x1+$((X + $1))+$((Y + $2))" \
        -format '#%[hex:p{0,0}]' info:- 2>/dev/null | cut -c1-7
}
# The colour at the picture area's left edge (the empty panel's, unless the picture covers it),
# and the colour where the strip's paging buttons come when it is shown.
panel_colour() { eval "$(xdotool getwindowgeometry --shell "$(window)")"; colour_at 14 $((HEIGHT / 2)); }
strip_place() { eval "$(xdotool getwindowgeometry --shell "$(window)")"; colour_at 14 $((HEIGHT - 90)); }
picture_shown() { [ "$(centre_colour)" != "$(panel_colour)" ]; }
# The strip shows when the colour where it comes changes from what it was before M (a picture
# larger than the window covers the panel there).
strip_shown() { [ "$(strip_place)" != "$before_strip" ]; }

# The 1-second interval, as chosen in an earlier run and kept in the settings.
printf '[tim_kankaku]\nslideTimeNo=0\nslideOn=0\n' >"$ini"
start "$source_path"; viewer=$last
if ! wait_for 120 has_window; then echo "FAIL: no window within 120 s"; exit 1; fi
# Keys sent while a large folder is still being listed can be lost: wait for the first picture.
if ! wait_for 300 picture_shown; then echo "FAIL: no picture within 300 s"; exit 1; fi
sleep 2
# A tree of more than 10,000 pictures is listed up to that count, which a message says: it is
# answered as a user would.
if has_box; then
    echo "answered the message: $(xdotool getwindowname "$(box)")"
    xdotool windowactivate --sync "$(box)" 2>/dev/null; sleep 0.5
    xdotool key Return
    wait_for 20 no_box || { echo "FAIL: the message does not close"; exit 1; }
    sleep 1
fi
xdotool windowactivate --sync "$(window)" 2>/dev/null; sleep 1
before_strip=$(strip_place)
xdotool key m
wait_for 20 strip_shown || { xdotool windowactivate --sync "$(window)"; sleep 1; xdotool key m; }
if ! wait_for 20 strip_shown; then echo "FAIL: the strip does not show after M"; exit 1; fi
echo "the strip is shown"
xdotool key s
read -r changes took <<<"$(colour_changes 6)"
echo "slideshow: the picture changed between $changes of 6 looks in $took s after S"
if [ "$changes" -lt 2 ]; then echo "FAIL: the slideshow does not step"; exit 1; fi

# The scratch folder four times a second, one line a look: seconds, files, bytes, paths.
(
    while kill -0 "$viewer" 2>/dev/null; do
        scratch_files | awk -v t="$SECONDS" '{ n++; b += $1; p = p " " $2 }
            END { printf "%d %d %d%s\n", t, n, b, p }'
        sleep 0.25
    done
) >"$work/scratch.log" &
sampler=$!
pids+=("$sampler")

printf '%4s %9s %4s %7s %8s %8s %6s %9s %s\n' min rss_MB fds threads scr_kB scr_files \
    seen read_MB load
declare -a rss fd th
start_s=$SECONDS
last_lines=0
for m in $(seq "$minutes"); do
    while [ $((SECONDS - start_s)) -lt $((m * 60)) ]; do
        sleep 1
        alive "$viewer" || break 2
    done
    rss[m]=$(rss_kb "$viewer"); fd[m]=$(fds "$viewer"); th[m]=$(threads "$viewer")
    files=$(scratch_files); n=0; bytes=0
    [ -n "$files" ] && { n=$(wc -l <<<"$files"); bytes=$(awk '{ b += $1 } END { print b }' <<<"$files"); }
    # Entries whose copies the looks caught this minute: a floor for the steps, archives only (a
    # folder's pictures are read in place, and most copies live for milliseconds).
    lines=$(wc -l <"$work/scratch.log")
    seen=$(tail -n +"$((last_lines + 1))" "$work/scratch.log" | head -n "$((lines - last_lines))" |
        tr ' ' '\n' | grep / | sed 's|^[^/]*/||; s|^[0-9]/||' | sort -u | wc -l)
    last_lines=$lines
    printf '%4d %9.1f %4d %7d %8d %8d %6s %9.1f %s\n' "$m" "$(bc <<<"scale=1; ${rss[m]} / 1024")" \
        "${fd[m]}" "${th[m]}" "$((bytes / 1024))" "$n" "$seen" \
        "$(bc <<<"scale=1; $(read_bytes "$viewer") / 1048576")" "$(cut -d' ' -f1 /proc/loadavg)"
done

read -r changes took <<<"$(colour_changes 6)"
echo "slideshow: the picture changed between $changes of 6 looks in $took s at the end"
alive "$viewer" || echo "FAIL: the viewer ended during the run"
xdotool windowactivate --sync "$(window)" 2>/dev/null
xdotool key e
wait_for 30 dead "$viewer"
wait "$viewer"; code=$?
kill "$sampler" 2>/dev/null; wait "$sampler" 2>/dev/null

# Verdicts.
last=${#rss[@]}
ref=$((last >= 2 ? 2 : 1))
check "closed with exit 0 (was $code)" [ "$code" -eq 0 ]
check "the slideshow's settings were written (1 second, on)" \
    sh -c "grep -qx 'slideTimeNo=0' '$ini' && grep -qx 'slideOn=1' '$ini'"
end_rss=${rss[last]}; ref_rss=${rss[ref]}
pct=$(bc <<<"scale=1; 100 * ($end_rss - $ref_rss) / $ref_rss")
check "RSS after $last min ($((end_rss / 1024)) MB) within 10% of RSS after $ref min ($((ref_rss / 1024)) MB): ${pct}%" \
    [ "$(bc <<<"$end_rss * 10 <= $ref_rss * 11 && $end_rss * 10 >= $ref_rss * 9")" -eq 1 ]
range() { printf '%s\n' "$@" | sort -n | sed -n '1p;$p' | paste -sd- ; }
tail_of() { local -n a=$1; for m in $(seq "$ref" "$last"); do echo "${a[m]}"; done; }
fd_range=$(range $(tail_of fd)); th_range=$(range $(tail_of th))
# A look may fall on a step whose copy is being written or read: one or two more for a moment.
usual_fd=$(tail_of fd | sort -n | uniq -c | sort -k1,1nr | awk 'NR == 1 { print $2 }')
fds_flat() { [ "${fd[last]}" -le $((usual_fd + 2)) ] && [ "${fd_range#*-}" -le $((usual_fd + 2)) ]; }
check "descriptors flat from minute $ref (range $fd_range, usually $usual_fd, ${fd[last]} at the end)" \
    fds_flat
check "threads flat from minute $ref (range $th_range, Qt's pool threads come and go)" \
    [ $(( ${th_range#*-} - ${th_range%-*} )) -le 2 ]

# What the looks at the scratch folder saw while stepping.
looks=$(wc -l <"$work/scratch.log")
empty=$(awk '$2 == 0' "$work/scratch.log" | wc -l)
echo "scratch folder: $looks looks, $empty with no file; files per look:" \
    "$(awk '{ c[$2]++ } END { for (k in c) printf "%s:%d ", k, c[k] }' "$work/scratch.log")"
echo "  most bytes in one look: $(awk '$3 > m { m = $3 } END { print m + 0 }' "$work/scratch.log")"
echo "  per folder, most files in one look:" \
    "$(awk '{ delete c; for (i = 4; i <= NF; i++) { split($i, p, "/"); k = p[1]; if (k == "ahead") k = k "/" p[2]; c[k]++ }
              for (k in c) if (c[k] > m[k]) m[k] = c[k] }
         END { for (k in m) printf "%s:%d ", k, m[k] }' "$work/scratch.log")"
echo "  entries seen: $(tr ' ' '\n' <"$work/scratch.log" | grep -c /) copies," \
     "$(tr ' ' '\n' <"$work/scratch.log" | grep / | sed 's|^[^/]*/||; s|^[0-9]/||' | sort -u | wc -l) distinct entries"
check "at most the shown entry and two decode-ahead copies in any look" \
    [ "$(awk '$2 > m { m = $2 } END { print m + 0 }' "$work/scratch.log")" -le 3 ]
check "the scratch folder holds no file after the close" [ -z "$(scratch_files)" ]
echo "load at the end $(cut -d' ' -f1-3 /proc/loadavg); $passed passed, $failed failed"
[ "$failed" -eq 0 ]
