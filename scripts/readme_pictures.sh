#!/bin/sh
# Makes the README's pictures from the demo: the start screen and a demo
# level in the player (its physics drawn over the tiles), captured from the
# real program by the end-to-end test that drives it, a whole-level map
# drawn by vantor-render, that level exported as a Tiled map and drawn by
# Tiled's renderer (tmxrasterizer, Debian package tiled), and the opening
# views of three levels. Run it after a build (./run.sh or ./test.sh).
set -e
cd "$(dirname "$0")/.."
cmake --build build -j"$(nproc)" --target e2e_demo_test vantor-render vantor_demo
ctest --test-dir build -R 'DemoRun\.WithoutAutoRun' --output-on-failure
mkdir -p docs
cp build/tests/e2e-shots/demo_start_screen.png docs/start_screen.png
cp build/tests/e2e-shots/demo_level.png docs/demo_level.png
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
scripts/demo_folder.sh build "$tmp"
bin=$(pwd)/build/bin
(cd "$tmp" && "$bin/vantor-render" Resources/Levels/01.CDL map.png --whole --layers tiles,physics,bananas)
cp "$tmp/map.png" docs/demo_level_map.png
# The same level exported as a Tiled map and drawn by Tiled's own renderer.
(cd "$tmp" && "$bin/vantor-render" Resources/Levels/01.CDL map.tmx &&
    QT_QPA_PLATFORM=offscreen tmxrasterizer --no-smoothing map.tmx tiled.png)
cp "$tmp/tiled.png" docs/demo_level_tiled.png
# The opening views of three levels, at x2: the "after" half of
# docs/demo_before_*.png, which show the demo's first edition.
for level in 16 01 27; do
    (cd "$tmp" && "$bin/vantor-render" Resources/Levels/$level.CDL view.png --scale 2 >/dev/null)
    cp "$tmp/view.png" docs/demo_after_$level.png
done
echo "docs/start_screen.png, docs/demo_level.png, docs/demo_level_map.png, docs/demo_level_tiled.png and docs/demo_after_*.png made from the demo."
