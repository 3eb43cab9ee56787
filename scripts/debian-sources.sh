# Fetches and unpacks Debian source packages, for the builds that make their own copies of
# libraries (scripts/build-web.sh, scripts/build-windows.sh). Sourced, not run:
#   . scripts/debian-sources.sh
#   fetch_debian_sources DEPS PACKAGE...   fetches into DEPS/src/ (apt's lists in DEPS/apt/)
#   unpack_debian_sources DEPS             unpacks every DEPS/src/*.dsc beside itself

# A private apt configuration for source packages, beside the system's and leaving it alone, on
# the same archive the system installs from.
fetch_debian_sources() {
  local deps=$1
  shift
  mkdir -p "$deps/apt/lists/partial" "$deps/src"
  local codename uri
  codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
  uri=$(awk -v suite="$codename" '
      /^URIs:/ { u = $2 }
      /^Suites:/ { for (i = 2; i <= NF; i++) if ($i == suite) { print u; exit } }' \
      /etc/apt/sources.list.d/*.sources 2>/dev/null || true)
  if [ -z "$uri" ]; then
    uri=$(awk -v suite="$codename" '$1 == "deb" && $3 == suite { print $2; exit }' /etc/apt/sources.list)
  fi
  printf 'Types: deb-src\nURIs: %s\nSuites: %s\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
    "$uri" "$codename" >"$deps/apt/sources.sources"
  local opts=(-o Dir::Etc::SourceParts="$deps/apt" -o Dir::Etc::SourceList=/dev/null
              -o Dir::State::Lists="$deps/apt/lists")
  apt-get "${opts[@]}" update >/dev/null
  (cd "$deps/src" && apt-get "${opts[@]}" source --download-only "$@" >/dev/null 2>&1)
  unpack_debian_sources "$deps"
}

unpack_debian_sources() {
  local dsc
  for dsc in "$1/src"/*.dsc; do
    (cd "$1/src" && dpkg-source --no-check -x "$(basename "$dsc")" >/dev/null)
  done
}
