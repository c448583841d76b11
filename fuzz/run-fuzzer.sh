#!/bin/sh
# run-fuzzer.sh BINARY WORKDIR SEEDDIR SECONDS: fuzzes for SECONDS, growing WORKDIR from the
# seeds (the seeds themselves are only read).
set -e
bin=$1 work=$2 seeds=$3 secs=$4
mkdir -p "$work"
set -- "$work"
[ -d "$seeds" ] && set -- "$@" "$seeds"
export QT_QPA_PLATFORM=offscreen
exec "$bin" "$@" -max_total_time="$secs" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
