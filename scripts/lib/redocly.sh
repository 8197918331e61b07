# Redocly's command-line tool from the npm registry, installed once into a
# git-ignored folder of the tree (.local/, or $BRINDLET_LOCAL_DIR) and run
# from there, so later runs need no network. Sourced; needs deps.sh.
#
#   brindlet_lint_openapi      lints docs/openapi.yaml with redocly.yaml

# 2.77.0 needs Node 20.19 or later; on an older Node (Debian 12's own is 18)
# the last release of the 1.x line.
_brindlet_redocly_version() {
  local version major minor
  version=$(node --version 2>/dev/null) || return 1
  version=${version#v}
  major=${version%%.*}
  minor=${version#*.}
  minor=${minor%%.*}
  if [ "$major" -gt 20 ] || { [ "$major" -eq 20 ] && [ "$minor" -ge 19 ]; }; then
    echo 2.77.0
  else
    echo 1.34.20
  fi
}

# Prints the path of the redocly program, installing it when missing.
brindlet_redocly() {
  local root version dir
  root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
  # npm comes with Node from some sources and as Debian's own package with
  # Debian's Node; asking for it only when it is missing leaves another
  # source's Node alone.
  command -v npm >/dev/null || brindlet_install_packages npm || return 1
  version=$(_brindlet_redocly_version) || { echo "node is missing" >&2; return 1; }
  dir=${BRINDLET_LOCAL_DIR:-$root/.local}/redocly-$version
  if [ ! -x "$dir/node_modules/.bin/redocly" ]; then
    echo "installing @redocly/cli@$version into $dir" >&2
    mkdir -p "$dir"
    npm install --prefix "$dir" --no-save --no-audit --no-fund --loglevel=error "@redocly/cli@$version" >&2 ||
      return 1
  fi
  echo "$dir/node_modules/.bin/redocly"
}

brindlet_lint_openapi() {
  local root redocly
  root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
  redocly=$(brindlet_redocly) || return 1
  # No telemetry and no update check: the lint runs offline.
  (cd "$root" && REDOCLY_TELEMETRY=off REDOCLY_SUPPRESS_UPDATE_NOTICE=true \
    "$redocly" lint --format=stylish --config redocly.yaml docs/openapi.yaml)
}
