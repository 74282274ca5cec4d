#!/usr/bin/env bash
# From a fresh machine: install what the suite needs, build the suite and the bundled
# stand-in tool (build/bin/zorbel, found next to the suite) and nothing else, and run the
# suite against it. Arguments go to the suite (for example a filter or --help).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$here/scripts/setup.sh" suite
"$here/scripts/build.sh" linux primer_first_install primer_standin
exec "$here/build/bin/primer_first_install" "$@"
