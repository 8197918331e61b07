# The release's version: the VERSION file is its one source. Sourced.

# brindlet_version ROOT: the version in ROOT/VERSION.
brindlet_version() { tr -d ' \n' <"$1/VERSION"; }

# brindlet_check_changelog ROOT: whether the top entry of ROOT/debian/changelog
# names the VERSION file's version; says what to do when not.
brindlet_check_changelog() {
  local version changelog
  version=$(brindlet_version "$1")
  changelog=$(dpkg-parsechangelog -l "$1/debian/changelog" -S Version) || return 1
  [ "$changelog" = "$version" ] && return 0
  echo "debian/changelog names version $changelog, VERSION $version: add a changelog entry for $version" >&2
  return 1
}
