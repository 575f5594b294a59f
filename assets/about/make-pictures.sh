#!/bin/sh
# Draws the about box's name plate and the desktop icon with ImageMagick.  The
# results are kept in the repository; run this only to change them.
set -e
cd "$(dirname "$0")"

# The name plate: yellow capitals on pure red inside a thin yellow frame,
# 135 x 40 at 24 bits per pixel.
convert -size 135x40 xc:'#FF0000' -fill none -stroke '#FFFF00' -strokewidth 1 \
  -draw 'rectangle 2,2 132,37' -stroke none -fill '#FFFF00' \
  -font Liberation-Sans-Bold -pointsize 22 -gravity center -annotate +0+1 'PRAATWIEL' \
  -alpha off -type TrueColor BMP3:programicon.bmp

# The desktop icon: the window icon's red wheel on yellow, drawn at 48 x 48.
convert -size 48x48 xc:'#ffff00' -fill '#d01010' -stroke '#800000' -strokewidth 2 \
  -draw 'circle 23.5,23.5 23.5,3.5' -stroke '#ffff00' -strokewidth 4 \
  -draw 'line 23.5,6 23.5,41' -draw 'line 6,23.5 41,23.5' -type TrueColor PNG24:praatwiel-48.png
