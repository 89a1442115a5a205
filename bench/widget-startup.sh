#!/usr/bin/env bash
# Time from starting build/bin/QuenbryWidget to its first line on stdout.
set -euo pipefail
cd "$(dirname "$0")/.."
exec node bench/widget-startup.mjs "${1:-30}"
