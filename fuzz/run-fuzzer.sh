#!/bin/sh
# run-fuzzer.sh BINARY WORKDIR SEEDDIR SECONDS [RSS_MB]: fuzzes for SECONDS, growing WORKDIR from
# the seeds (the seeds themselves are only read), with a memory limit of RSS_MB (2048 unless given).
set -e
bin=$1 work=$2 seeds=$3 secs=$4 rss=${5:-2048}
mkdir -p "$work"
set -- "$work"
[ -d "$seeds" ] && set -- "$@" "$seeds"
export QT_QPA_PLATFORM=offscreen
exec "$bin" "$@" -max_total_time="$secs" -timeout=10 -rss_limit_mb="$rss" -print_final_stats=1
