#!/bin/sh
# Renders the application icon's PNG sizes for the hicolor theme from the SVG.
# Run after changing resources/icons/vormaphone.svg and commit the results.
set -eu
cd "$(dirname "$0")/../resources/icons"
for size in 16 22 24 32 48 64 128 256; do
    rsvg-convert --width "$size" --height "$size" vormaphone.svg --output "vormaphone-$size.png"
done
