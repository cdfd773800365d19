#!/usr/bin/env bash
# Prepares the demo's self-update, from a built tree (build/):
#   build/demo-app/TavikPluginHub          a copy of the program for the demo to run, and
#                                          for the update to replace;
#   build/demo-update/TavikPluginHub-V.zip the same program one version higher, packed
#                                          the way the vendor ships it;
#   build/demo-update/version              that version.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --build build -j"$(nproc)" --target TavikPluginHub TavikPluginHub-next >/dev/null
next=$(cat build/next-version.txt)

rm -rf build/demo-app build/demo-update
mkdir -p build/demo-app build/demo-update/package
cp build/TavikPluginHub build/demo-app/TavikPluginHub
cp build/TavikPluginHub-next build/demo-update/package/TavikPluginHub
chmod 0755 build/demo-app/TavikPluginHub build/demo-update/package/TavikPluginHub
(cd build/demo-update/package && zip -q -X "../TavikPluginHub-$next.zip" TavikPluginHub)
rm -rf build/demo-update/package
echo "$next" >build/demo-update/version
