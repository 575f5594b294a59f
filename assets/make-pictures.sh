#!/bin/sh
# Draws the pictures of the windows with ImageMagick.  The results are kept in
# the repository; run this only to change them.
set -e
cd "$(dirname "$0")"
FONT=DejaVu-Sans-Bold

# Image1: the name plate, also used by the about box.
convert -size 135x40 xc:'#d01010' -fill none -stroke '#ffff00' -strokewidth 1 \
  -draw 'rectangle 2,2 132,37' -stroke none -fill '#ffff00' -font $FONT -pointsize 17 \
  -gravity center -annotate +0+1 'PRAATWIEL' -type TrueColor BMP3:image1.bmp

# Image2: speech bubbles around a wheel on yellow; the yellow is not drawn, so
# the name plate (top left) and the photo (top right) stay free.
convert -size 368x301 xc:'#ffff00' \
  -fill '#d01010' -stroke '#800000' -strokewidth 3 \
  -draw 'circle 184,178 184,88' \
  -fill '#ffff00' -stroke '#800000' -strokewidth 2 -draw 'circle 184,178 184,118' \
  -stroke '#800000' -strokewidth 5 \
  -draw 'line 184,88 184,268' -draw 'line 94,178 274,178' \
  -draw 'line 120,114 248,242' -draw 'line 120,242 248,114' \
  -fill '#d01010' -stroke '#800000' -strokewidth 2 -draw 'circle 184,178 184,160' \
  -fill white -stroke '#800000' -strokewidth 2 \
  -draw 'roundrectangle 10,210 110,270 14,14' -draw 'polygon 70,269 100,269 110,245' \
  -draw 'roundrectangle 258,210 358,270 14,14' -draw 'polygon 268,245 268,269 290,269' \
  -stroke none -fill '#800000' -font $FONT -pointsize 15 \
  -annotate +28+246 'Hallo!' -annotate +272+246 'Dag zin!' \
  -fill '#d01010' -pointsize 22 -annotate +110+60 'zinnen' \
  -type TrueColor BMP3:image2.bmp

# Image3: a photo-like wheel with soft light, as a three-component JPEG.
convert -size 106x125 radial-gradient:'#fff7a0'-'#c04000' \
  -fill none -stroke '#5a1a00' -strokewidth 4 -draw 'circle 44,40 44,6' \
  -strokewidth 2 -draw 'line 44,6 44,74' -draw 'line 10,40 78,40' \
  -draw 'line 20,16 68,64' -draw 'line 20,64 68,16' \
  -fill '#5a1a00' -draw 'circle 44,40 44,34' -blur 0x0.6 -attenuate 0.4 +noise Gaussian \
  -type TrueColor -colorspace sRGB -quality 85 -strip image3.jpg

# The window icon: a small red wheel on yellow.
convert -size 24x24 xc:'#ffff00' -fill '#d01010' -stroke '#800000' -strokewidth 1 \
  -draw 'circle 11.5,11.5 11.5,1.5' -stroke '#ffff00' -strokewidth 2 \
  -draw 'line 11.5,3 11.5,20' -draw 'line 3,11.5 20,11.5' \
  -type TrueColor BMP3:praatwiel.bmp

# The cancel glyph: enabled and disabled state side by side.
convert -size 36x18 xc:none -stroke '#c00000' -strokewidth 2.5 \
  -draw 'line 4,4 13,13' -draw 'line 13,4 4,13' -stroke '#a0a0a0' \
  -draw 'line 22,4 31,13' -draw 'line 31,4 22,13' cancel.png

# The name plate: yellow capitals on pure red inside a thin yellow frame,
# 135 x 40 at 24 bits per pixel.
convert -size 135x40 xc:'#FF0000' -fill none -stroke '#FFFF00' -strokewidth 1 \
  -draw 'rectangle 2,2 132,37' -stroke none -fill '#FFFF00' \
  -font Liberation-Sans-Bold -pointsize 22 -gravity center -annotate +0+1 'PRAATWIEL' \
  -alpha off -type TrueColor BMP3:programicon.bmp

# The desktop icon in every size a desktop asks for.
sh ./make-icons.sh
