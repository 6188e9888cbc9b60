#!/usr/bin/env bash
# The browser tests against a real WordPress: each file starts its own
# throw-away WordPress (site.mjs) and ends it when done.
#   tests/wordpress/run.sh [web build dir]   (default build/web)
set -euo pipefail
cd "$(dirname "$0")/../.."
export TGL_WEB_ROOT="${1:-${TGL_WEB_ROOT:-build/web}}"
exec node --test --test-concurrency=1 --test-timeout=300000 tests/wordpress/*.e2e.mjs
