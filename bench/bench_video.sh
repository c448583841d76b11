#!/usr/bin/env bash
# Speed of lumitone-render --video: 60 s of the demo sound to a 1920 x 1080 MP4 with the
# default quality and preset, for the built-in configuration and a heavy one (XVIII closed
# curves, fixed width 20, trail 100), on every core and pinned to two (taskset -c 0,1). Each
# figure is the multiple of real time (60 s of sound / seconds taken), beside the same run
# without the video (the engine and the analysis alone), measured in the same run. Then the
# H.264 encoder alone on the same pictures: each configuration's pictures are stored once,
# exactly as the encoder receives them (a lossless video decoded to raw YUV 4:2:0), and ffmpeg
# with libx264 at the same preset, quality and key-frame interval encodes that copy; the last
# column is our video's time over the encoder's (1 would mean our own part costs nothing).
# With BEFORE_RENDER=<another build's lumitone-render>, that one's video is timed in the same
# run too (the "before" of a change), with its own multiple of the encoder's time.
# REPEATS=n (default 1) times each of them n times, in turn, and shows the medians: on a
# machine others share, the encoder's own time moves with their load from run to run. With
# more than one, the last columns give the range of the rounds' own multiples (each video's
# time over the encoder's in the same round), which shows how far one round alone may be off.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --test
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMITONE_BENCH=ON -DLUMITONE_TESTS=ON >/dev/null
cmake --build build/bench -j "$(nproc)" --target lumitone-render lumitone-demo-sound | tail -n 1
render=build/bench/tools/render/lumitone-render
before=${BEFORE_RENDER:-}
repeats=${REPEATS:-1}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
seconds=60
build/bench/tools/demo-sound/lumitone-demo-sound "$work/music.wav" "$seconds"

# The heavy configuration: the built-in record with bytes set at their offsets in the file
# (8 bytes of index and count, then the 160-byte record).
poke() { # FILE OFFSET INT32
    printf "$(printf '\\x%02x\\x%02x\\x%02x\\x%02x' $(($3 & 255)) $(($3 >> 8 & 255)) \
        $(($3 >> 16 & 255)) $(($3 >> 24 & 255)))" |
        dd of="$1" bs=1 seek="$2" conv=notrunc status=none
}
"$render" --save-config "$work/heavy.cng" --show-config >/dev/null
record=8
poke "$work/heavy.cng" $((record + 120)) 2               # FigureKind: curves
poke "$work/heavy.cng" $((record + 132)) 10              # Symmetry: XVIII
poke "$work/heavy.cng" $((record + 24 + 2 * 16)) 256     # curves' preset: Closed byte
poke "$work/heavy.cng" $((record + 24 + 2 * 16 + 4)) 100 # curves' preset: Trail
poke "$work/heavy.cng" $((record + 152)) 20              # LineWidth
poke "$work/heavy.cng" $((record + 156)) 1               # FixedLineWidth
"$render" --config "$work/heavy.cng" --show-config |
    grep -E '^(FigureKind|Symmetry|FigurePresets\[2\]\.(Closed|Trail)|LineWidth|FixedLineWidth)=' |
    tr '\n' ' '
echo

# Seconds a command takes (its standard output is dropped).
timed() {
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null
    end=$(date +%s.%N)
    awk -v a="$start" -v b="$end" 'BEGIN { print b - a }'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { print a / b }'; }
# The range of the rounds' multiples: the lowest and highest of a[i] / b[i].
range() { # A... -- B...
    local -a a=() b=()
    local i
    while [ "$1" != -- ]; do a+=("$1"); shift; done
    shift
    b=("$@")
    for ((i = 0; i < ${#a[@]}; ++i)); do ratio "${a[i]}" "${b[i]}"; done |
        sort -g | awk 'NR == 1 { lo = $1 } { hi = $1 } END { printf "%.2f-%.2f", lo, hi }'
}
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

printf '%-10s %-10s %12s %12s %12s %14s %12s %10s' config cores "video s" "x realtime" \
    "no video s" "x realtime" "encoder s" "x encoder"
[ -n "$before" ] && printf ' %12s %10s' "before s" "x encoder"
if ((repeats > 1)); then
    printf ' %12s' "rounds"
    [ -n "$before" ] && printf ' %12s' "rounds bef."
fi
echo
for config in built-in heavy; do
    cfg=()
    [ "$config" = heavy ] && cfg=(--config "$work/heavy.cng")
    # The pictures as the encoder gets them: lossless, then raw.
    "$render" "${cfg[@]}" --seed 1 --size 1920x1080 --crf 0 --preset ultrafast \
        --video "$work/lossless.mkv" "$work/music.wav" >/dev/null
    ffmpeg -loglevel error -y -i "$work/lossless.mkv" -map 0:v -f rawvideo -pix_fmt yuv420p \
        "$work/pictures.yuv"
    for cores in all 2; do
        pin=()
        [ "$cores" = 2 ] && pin=(taskset -c 0,1)
        videos=() plains=() encoders=() olds=()
        for ((r = 0; r < repeats; ++r)); do
            videos+=("$(timed "${pin[@]}" "$render" "${cfg[@]}" --seed 1 --size 1920x1080 \
                --video "$work/out.mp4" "$work/music.wav")")
            plains+=("$(timed "${pin[@]}" "$render" "${cfg[@]}" --seed 1 --size 1920x1080 \
                "$work/music.wav")")
            encoders+=("$(timed "${pin[@]}" ffmpeg -loglevel error -y -f rawvideo \
                -pix_fmt yuv420p -s 1920x1080 -r 30 -i "$work/pictures.yuv" -c:v libx264 \
                -preset medium -crf 20 -g 60 "$work/encoder.mp4")")
            if [ -n "$before" ]; then
                olds+=("$(timed "${pin[@]}" "$before" "${cfg[@]}" --seed 1 --size 1920x1080 \
                    --video "$work/before.mp4" "$work/music.wav")")
            fi
        done
        video=$(median "${videos[@]}")
        plain=$(median "${plains[@]}")
        encoder=$(median "${encoders[@]}")
        printf '%-10s %-10s %12.2f %12.2f %12.2f %14.2f %12.2f %10.2f' "$config" "$cores" \
            "$video" "$(ratio "$seconds" "$video")" "$plain" "$(ratio "$seconds" "$plain")" \
            "$encoder" "$(ratio "$video" "$encoder")"
        if [ -n "$before" ]; then
            old=$(median "${olds[@]}")
            printf ' %12.2f %10.2f' "$old" "$(ratio "$old" "$encoder")"
        fi
        if ((repeats > 1)); then
            printf ' %12s' "$(range "${videos[@]}" -- "${encoders[@]}")"
            [ -n "$before" ] && printf ' %12s' "$(range "${olds[@]}" -- "${encoders[@]}")"
        fi
        echo
    done
    rm -f "$work/pictures.yuv" "$work/lossless.mkv"
done
# The same heavy run on two cores with a faster preset, for the trade of speed and size.
fast=$(timed taskset -c 0,1 "$render" --config "$work/heavy.cng" --seed 1 --size 1920x1080 \
    --preset veryfast --video "$work/fast.mp4" "$work/music.wav")
printf 'heavy, 2 cores, --preset veryfast: %.2f s, %.2f x realtime, %.1f MB\n' "$fast" \
    "$(ratio "$seconds" "$fast")" "$(ratio "$(stat -c %s "$work/fast.mp4")" 1e6)"
ls -l "$work/out.mp4" | awk '{printf "last video: %.1f MB\n", $5 / 1e6}'
