#!/bin/sh
# Draws the desktop icon, the window icon's red wheel on yellow, once for each
# size a desktop asks for.  Each size is drawn at that size rather than scaled
# from another, so that the spokes fall on whole pixels and stay sharp.  The
# results are kept in the repository; run this only to change them.
set -e
cd "$(dirname "$0")/icons"
for size in 16 24 32 48 64 128 256; do
  # The spokes are filled as whole pixels, without smoothing, so that their
  # edges stay crisp; only the round rim is smoothed.
  awk -v s="$size" 'BEGIN {
    r = int(s * 5 / 12)
    rim = int(s / 24 + 0.5); if (rim < 1) rim = 1
    printf "%g %g %g %d %d %d %d\n", (s - 1) / 2, (s - 1) / 2 - r, rim,
      s / 2 - rim, s / 2 + rim - 1, s / 2 - r + rim, s / 2 + r - rim - 1
  }' | {
    read -r c top rim lo hi from to
    convert -size "${size}x${size}" xc:'#ffff00' \
      -fill '#d01010' -stroke '#800000' -strokewidth "$rim" -draw "circle $c,$c $c,$top" \
      +antialias -stroke none -fill '#ffff00' \
      -draw "rectangle $lo,$from $hi,$to" -draw "rectangle $from,$lo $to,$hi" \
      -strip -type TrueColor "PNG24:praatwiel-$size.png"
  }
done
