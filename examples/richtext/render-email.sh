#!/usr/bin/env bash
# Renders a realistic dictated email the way a word processor shows the
# clipboard's RTF: examples/richtext/email.md goes through the Markdown
# builder (tests/markdown/MarkdownConvert.cpp) to RTF, LibreOffice lays the
# RTF out as PDF, and pdftoppm turns the first page into a PNG.
#
#   examples/richtext/render-email.sh [OUTPUT.png]   (default: build-richtext-demo/email.png)
#
# Builds only what it needs in build-richtext-demo/ (QUENBRY_BUILD_DIR to
# change). Prints the PNG's path; the RTF and PDF are left beside it.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${QUENBRY_BUILD_DIR:-build-richtext-demo}
out=${1:-$build/email.png}
./scripts/bootstrap
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUENBRY_BENCH=OFF >/dev/null
cmake --build "$build" --target markdown_convert >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$(dirname "$out")"
stem=${out%.png}
"$build/bin/markdown_convert" <examples/richtext/email.md >"$stem.rtf"
cp "$stem.rtf" "$work/email.rtf"
# A private LibreOffice profile: no first-run state left behind, no clash with a running office.
soffice -env:UserInstallation="file://$work/profile" --headless --convert-to pdf --outdir "$work" \
  "$work/email.rtf" >"$work/soffice.log" 2>&1 || { cat "$work/soffice.log" >&2; exit 1; }
cp "$work/email.pdf" "$stem.pdf"
pdftoppm -png -r 110 -singlefile -f 1 -l 1 "$stem.pdf" "$stem"
echo "$stem.png"
