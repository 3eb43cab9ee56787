#!/usr/bin/env bash
# Draws the README's row of pictures, one of each scene, into docs/pictures/ (or DIR): the
# capture's own PNG of the display frame in the middle of the scene, from the generated data of
# a build (VEXALINE_NATIVE_BUILD, default build/, built first), made 160x120 by ffmpeg, in the
# 4:3 of the screen they were shown on, so that the row stays small. Run it again when the show
# changes; the pictures are the show's, so they change only with it.
#   scripts/scene-pictures.sh [DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(realpath -m "${1:-$root/docs/pictures}")
build=$(realpath -m "${VEXALINE_NATIVE_BUILD:-$root/build}")
cmake --build "$build" -j"$(nproc)" --target vexaline-capture data >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$build" && ./vexaline-capture --trace "$work/trace.csv" >/dev/null)
# The scenes in their order, each with the display frame in its middle.
awk -F, 'NR > 1 && $4 != "" {
           if (!($4 in first)) { first[$4] = $1; order[++n] = $4 }
           last[$4] = $1
         }
         END { for (i = 1; i <= n; ++i) print order[i], int((first[order[i]] + last[order[i]]) / 2) }' \
  "$work/trace.csv" >"$work/middles"
frames=$(awk '{print $2}' "$work/middles" | paste -sd, -)
(cd "$build" && ./vexaline-capture --png "$work/png" --frames "$frames" >/dev/null)
mkdir -p "$out"
i=0
while read -r scene frame; do
  i=$((i + 1))
  ffmpeg -nostdin -v error -y -i "$work/png/$(printf 'frame-%06d.png' "$frame")" -vf scale=160:120:flags=area \
    -pix_fmt rgb24 "$out/$(printf '%02d' "$i")-$scene.png"
done <"$work/middles"
echo "scene-pictures: wrote $i pictures to $out"
