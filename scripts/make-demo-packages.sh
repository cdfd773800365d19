#!/usr/bin/env bash
# Makes the demo service's packages into OUT (default build/demo-packages):
#   - plugin packages: ZIP archives holding a VST3 bundle Name.vst3/Contents/x86_64-linux/Name.so
#     with its Resources (one with the bundle inside a sub-folder; a real VST3 plugin built by this
#     repository replaces the stub when build/TavikDemoGain_artefacts holds one);
#   - program packages: ZIP archives whose program file is a real executable (one with an uninstaller);
#   - an installer: an executable shell script that installs a program with a Desktop Entry.
# Package payloads are random bytes, so the downloads take a moment to watch.
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-build/demo-packages}")
payload_kib=${PAYLOAD_KIB:-3072}
src=service/demo/packages
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"

cc -O2 -shared -fPIC -o "$work/stub.so" "$src/plugin-stub.c"

# plugin ID VERSION "Bundle Name" [sub-folder]
plugin() {
    local id=$1 version=$2 name=$3 sub=${4:-}
    local root="$work/$id"
    local bundle="$root/${sub:+$sub/}$name.vst3"
    mkdir -p "$bundle/Contents/x86_64-linux" "$bundle/Contents/Resources"
    local real="build/TavikDemoGain_artefacts/Release/VST3/Tavik Demo Gain.vst3"
    if [ "$id" = velvet-reverb ] && [ -d "$real" ]; then
        rm -rf "$bundle"
        cp -r "$real" "$bundle"
        mkdir -p "$bundle/Contents/Resources"
    else
        cp "$work/stub.so" "$bundle/Contents/x86_64-linux/$name.so"
    fi
    printf '{ "Name": "%s", "Version": "%s", "Vendor": "Tavik Audio" }\n' "$name" "$version" \
        > "$bundle/Contents/Resources/moduleinfo.json"
    head -c "${payload_kib}K" /dev/urandom > "$bundle/Contents/Resources/presets.bin"
    rm -f "$out/$id-$version-linux.zip"
    (cd "$root" && zip -q -r -y -X "$out/$id-$version-linux.zip" .)
}

# program ID VERSION "Install Folder" ProgramFile [with-uninstaller]
program() {
    local id=$1 version=$2 name=$3 exe=$4 uninstaller=${5:-}
    local root="$work/$id"
    mkdir -p "$root/lib" "$root/Content"
    cc -O2 -DPRODUCT="\"$name\"" -DVERSION="\"$version\"" -o "$root/$exe" "$src/demo-program.c"
    printf '%s %s\n' "$name" "$version" > "$root/README.txt"
    head -c "$((payload_kib * 2))K" /dev/urandom > "$root/Content/library.bin"
    if [ -n "$uninstaller" ]; then
        cat > "$root/unins000" <<'UNINSTALL'
#!/bin/sh
# Removes the program folder it sits in, and the program's shortcuts.
here=$(cd "$(dirname "$0")" && pwd)
data=${XDG_DATA_HOME:-$HOME/.local/share}
rm -f "$data/applications/Tavik 交响乐团.desktop"
rm -rf "$here"
UNINSTALL
        chmod 755 "$root/unins000"
    fi
    rm -f "$out/$id-$version-linux.zip"
    (cd "$root" && zip -q -r -y -X "$out/$id-$version-linux.zip" .)
}

plugin velvet-reverb 1.2.0 "Velvet Reverb"
plugin tape-echo 2.1.0 "Tape Echo" "Tavik Tape Echo"
plugin warm-comp 1.0.4 "Warm Comp"
plugin glass-eq 1.5.0 "Glass EQ"
plugin vocal-tune 3.2.1 "Vocal Tune"
plugin bass-forge 1.1.0 "Bass Forge"
plugin drum-bus 2.0.0 "Drum Bus"
plugin stereo-wide 1.3.0 "Stereo Wide"
plugin lofi-crusher 1.0.0 "LoFi Crusher"

program tavik-studio 2.4.0 "Tavik Studio" TavikStudio
program tavik-orchestra 1.8.2 "Tavik Orchestra" TavikOrchestra with-uninstaller

# The installer puts Tavik DrumKit where the hub looks for it and adds a Desktop Entry.
cc -O2 -DPRODUCT='"Tavik DrumKit"' -DVERSION='"3.0.1"' -o "$work/TavikDrumKit" "$src/demo-program.c"
{
    cat <<'INSTALLER'
#!/bin/sh
# Tavik DrumKit 3.0.1 installer (demo): installs into ~/.local/opt/Tavik DrumKit.
set -e
target="$HOME/.local/opt/Tavik DrumKit"
data=${XDG_DATA_HOME:-$HOME/.local/share}
mkdir -p "$target" "$data/applications"
sed '1,/^__PROGRAM__$/d' "$0" | base64 -d > "$target/TavikDrumKit"
chmod 755 "$target/TavikDrumKit"
cat > "$data/applications/Tavik DrumKit.desktop" <<ENTRY
[Desktop Entry]
Type=Application
Name=Tavik DrumKit
Exec="$target/TavikDrumKit"
Path=$target
Terminal=false
ENTRY
exit 0
__PROGRAM__
INSTALLER
    base64 "$work/TavikDrumKit"
} > "$out/tavik-drumkit-3.0.1-linux.sh"
chmod 755 "$out/tavik-drumkit-3.0.1-linux.sh"

echo "demo packages in $out"
