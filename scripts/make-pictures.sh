#!/usr/bin/env bash
# Draws the demo catalogue's product pictures and the program icon into resources/.
# The results are committed; run this only to change them (needs imagemagick).
set -euo pipefail
cd "$(dirname "$0")/../resources"
mkdir -p pictures
font=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf

# name  top-colour  bottom-colour  accent  label
plugin() {
    local file=$1 top=$2 bottom=$3 accent=$4 label=$5
    convert -size 480x360 "gradient:${top}-${bottom}" \
        -fill none -stroke "${accent}" -strokewidth 6 \
        -draw "path 'M 0,250 C 80,150 160,330 240,230 S 400,130 480,210'" \
        -strokewidth 2 -stroke "#ffffff80" \
        -draw "circle 360,110 360,60" -draw "circle 360,110 360,85" \
        -fill "${accent}" -stroke none -draw "roundrectangle 40,40 200,70 12,12" \
        -font "$font" -pointsize 44 -fill white -stroke none -gravity southwest \
        -annotate +36+40 "${label}" \
        -quality 88 "pictures/${file}.jpg"
}

software() {
    local file=$1 top=$2 bottom=$3 accent=$4 label=$5
    convert -size 480x360 "gradient:${top}-${bottom}" \
        -fill "#ffffff30" -draw "rectangle 40,60 440,250" \
        -fill "${accent}" -draw "rectangle 40,60 440,84" \
        -fill "#ffffff90" -draw "rectangle 60,110 200,230" -draw "rectangle 220,110 420,150" -draw "rectangle 220,170 420,230" \
        -font "$font" -pointsize 40 -fill white -gravity southwest -annotate +36+36 "${label}" \
        "pictures/${file}.png"
}

plugin plug_velvet      "#5b2a86" "#1d0f2e" "#f08a1d" "Velvet Reverb"
plugin plug_tapeecho    "#8a5a2b" "#2e1d0f" "#ffd27a" "Tape Echo"
plugin plug_warmcomp    "#c2571a" "#3a1606" "#ffe1b0" "Warm Comp"
plugin plug_glasseq     "#2b7a8a" "#0b2a30" "#9ef0ff" "Glass EQ"
plugin plug_vocaltune   "#b0306a" "#34091d" "#ffc2dd" "Vocal Tune"
plugin plug_bassforge   "#3a3a3a" "#0d0d0d" "#f05a1d" "Bass Forge"
plugin plug_drumbus     "#2f6b3a" "#0c2411" "#c8f08a" "Drum Bus"
plugin plug_stereowide  "#2a4d9a" "#0b1533" "#8ab8ff" "Stereo Wide"
plugin plug_lofi        "#7a7a2b" "#26260c" "#fff08a" "Lo-Fi Crusher"
plugin plug_spectral    "#4a2b8a" "#120b2e" "#8af0d2" "Spectral Gate"

software soft_studio    "#f08a1d" "#8a3f05" "#2b2b26" "Tavik Studio"
software soft_orchestra "#3f7fb9" "#12304d" "#f5f2ea" "Tavik Orchestra"
software soft_drumkit   "#d9534f" "#5a1614" "#2b2b26" "Tavik DrumKit"

convert -size 256x256 xc:none -fill "#f08a1d" -draw "roundrectangle 8,8 248,248 48,48" \
    -font "$font" -pointsize 150 -fill white -gravity center -annotate +0+6 "T" icon.png
