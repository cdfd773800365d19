#!/usr/bin/env bash
# Sets up and builds the hub, makes the demo packages, starts the local demo service on
# 127.0.0.1 and the program pointed at it. Sign in with the account printed below.
# Arguments are passed on to the demo service (for example --extra-plugins 5000).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
bash scripts/make-demo-packages.sh build/demo-packages

log=$(mktemp)
# Packages come at 1.5 MB/s, so a download can be watched, paused and cancelled.
./build/tavikhub-demo-service --data service/demo/data --packages build/demo-packages --package-rate 1500000 \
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

TAVIKHUB_SERVICE_URL="$site/api/hub" TAVIKHUB_SITE_URL="$site" ./build/TavikPluginHub
