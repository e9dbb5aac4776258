#!/bin/sh
# scripts/demo_folder.sh BUILD DEST: lays out DEST as the demo's run folder
# from the build folder BUILD: the installed data files and plug-ins of
# BUILD/run, the demo image BUILD/demo/VantorDemo.smc imported into DEST
# (again only when the image or its music changed), the demo music under
# DEST/Resources/Music/, and AutoRun on. ./run.sh and the end-to-end tests use
# it, so both lay out the folder the same way.
set -e
build=$(cd "$1" && pwd)
dest=$2
demo=$build/demo
[ -f "$demo/VantorDemo.smc" ] || { echo "$0: $demo/VantorDemo.smc is not built (target vantor_demo)" >&2; exit 1; }
mkdir -p "$dest/Resources/Physmaps" "$dest/PlugIns"
dest=$(cd "$dest" && pwd)

# The installed data files only: never a game import that BUILD/run may hold.
for f in MicroFont.bmp MicroCounterFontRed.bmp MicroCounterFontGreen.bmp MicroCounterFontBlue.bmp \
         Cursor.PNG StartScreen.PNG Physmaps/Phys.PNG FrameMissed.wav; do
    cp "$build/run/Resources/$f" "$dest/Resources/$f"
done
cp "$build/run/PlugIns/"*.so "$dest/PlugIns/"

stamp=$(cat "$demo/VantorDemo.smc" "$demo"/Music/DKC/*.SPC | sha1sum | cut -d' ' -f1)
if [ "$(cat "$dest/.demo-import" 2>/dev/null)" != "$stamp" ] || \
   ! grep -q '^hasextracted *= *402' "$dest/Configuration.INI" 2>/dev/null; then
    rm -f "$dest/.demo-import"
    rm -rf "$dest/Resources/Levels" "$dest/Resources/Tilesets" "$dest/Resources/Sprites" \
           "$dest/Resources/Banana Group Sets" "$dest/Resources/Music"
    (cd "$dest" && "$build/bin/vantor-import" "$demo/VantorDemo.smc" --yes > import.log 2>&1) || {
        cat "$dest/import.log" >&2
        exit 1
    }
    mkdir -p "$dest/Resources/Music/DKC"
    cp "$demo"/Music/DKC/*.SPC "$dest/Resources/Music/DKC/"
    echo "$stamp" > "$dest/.demo-import"
fi

# AutoRun on, straight into the level player; the other settings stay.
ini=$dest/Configuration.INI
if grep -q '^runimmediate' "$ini"; then
    sed -i 's/^runimmediate *=.*/runimmediate = 1/' "$ini"
else
    sed -i 's/^\[settings\]$/[settings]\nrunimmediate = 1/' "$ini"
fi
