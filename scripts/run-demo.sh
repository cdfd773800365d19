#!/usr/bin/env bash
# Sets up and builds the hub, makes the demo packages and the demo's self-update,
# starts the local demo service on 127.0.0.1 and a copy of the program pointed at it.
# Sign in with the account printed below. The service announces the same program one
# version higher: "立即更新到 …" appears at the top right, and a click replaces the copy
# in build/demo-app and restarts it.
# Arguments are passed on to the demo service (for example --extra-plugins 5000).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
bash scripts/make-demo-packages.sh build/demo-packages
bash scripts/make-demo-update.sh
next=$(cat build/demo-update/version)
app="$PWD/build/demo-app/TavikPluginHub"

# A package staged by an earlier run may come from an older build of the same version.
rm -f "${XDG_CACHE_HOME:-$HOME/.cache}/TavikHub/tmp/tavikhub-update/update-$next".*

log=$(mktemp)
# Packages come at 1.5 MB/s, so a download can be watched, paused and cancelled.
./build/tavikhub-demo-service --data service/demo/data --packages build/demo-packages --package-rate 1500000 \
    --update-package "build/demo-update/TavikPluginHub-$next.zip" --update-version "$next" \
    --port 0 "$@" >"$log" 2>&1 &
service=$!
trap 'kill $service 2>/dev/null || true; rm -f "$log"' EXIT

for _ in $(seq 50); do
    grep -q '^listening on ' "$log" && break
    sleep 0.1
done
site=$(sed -n 's/^listening on //p' "$log")
[ -n "$site" ] || { cat "$log"; exit 1; }

echo "Demo service: $site"
echo "Sign in with the account: demo    password: tavik2026"
echo "The command-line hub against the same service:"
echo "  TAVIKHUB_SERVICE_URL=$site/api/hub TAVIKHUB_SITE_URL=$site ./build/tavikhub list"

export TAVIKHUB_SERVICE_URL="$site/api/hub" TAVIKHUB_SITE_URL="$site"
"$app" || true

# After an update the program has started its new version and quit: the service stays
# up for as long as that one runs.
running() {
    for p in /proc/[0-9]*; do
        [ "$(readlink "$p/exe" 2>/dev/null)" = "$app" ] && return 0
    done
    return 1
}
while running; do sleep 1; done
