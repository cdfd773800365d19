#!/usr/bin/env bash
# Sets up and builds the hub, starts the local demo service on 127.0.0.1 and the
# program pointed at it. Sign in with the account printed below.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh

log=$(mktemp)
./build/tavikhub-demo-service --data service/demo/data --port 0 >"$log" 2>&1 &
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

TAVIKHUB_SERVICE_URL="$site/api/hub" TAVIKHUB_SITE_URL="$site" ./build/TavikPluginHub
