#!/usr/bin/env bash
# From a fresh machine: install what is missing, build, and run the suite against the
# bundled stand-in tool (build/bin/zorbel, found next to the suite).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$here/scripts/setup.sh"
"$here/scripts/build.sh" linux
exec "$here/build/bin/primer_first_install" "$@"
