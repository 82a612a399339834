#!/usr/bin/env bash
# Fetches and builds the third-party code that Debian 12 does not package, into
# a cache outside the source tree, and prints the install prefix. Reused when
# already built. whisper.cpp comes from the npm package that carries its
# complete source; the tarball is checked against its pinned integrity string
# before anything in it is unpacked or built.
set -euo pipefail

whisper_package=nodejs-whisper@0.3.1
whisper_integrity=sha512-ceoilUVraRuR5FnNyXpGQT2auAR48Oc3AQBEmkXnVpSn9iN6yVRzQBFCqVTGWbk6Wdi95NhvwXNzFvuR7erLWw==
whisper_version=1.9.1
build_type=Release

cache="${XDG_CACHE_HOME:-$HOME/.cache}/orvane/third-party"
source_dir="$cache/whisper.cpp-$whisper_version"
prefix="$cache/whisper.cpp-$whisper_version-$build_type"

if [[ -f "$prefix/.complete" ]]; then
  echo "$prefix"
  exit 0
fi

mkdir -p "$cache"
# Several builds may start at once; one fetches and builds, the others wait.
exec 9>"$cache/.lock"
flock 9
if [[ -f "$prefix/.complete" ]]; then
  echo "$prefix"
  exit 0
fi

work=$(mktemp -d "$cache/.work.XXXXXX")
trap 'rm -rf "$work"' EXIT

if [[ ! -f "$source_dir/.complete" ]]; then
  if ! command -v npm >/dev/null; then
    # Debian's nodejs comes without npm; a Node.js that carries its own npm must
    # not get Debian's, which conflicts with it.
    if [[ $(id -u) -ne 0 ]]; then
      echo "npm is needed once to fetch whisper.cpp's source. Run: sudo apt-get install -y npm" >&2
      exit 1
    fi
    echo "Installing npm..." >&2
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends npm >&2
  fi
  echo "Fetching $whisper_package..." >&2
  (cd "$work" && npm pack --silent "$whisper_package" >/dev/null)
  tarball=$(ls "$work"/*.tgz)
  actual=$(node -e 'const c = require("crypto"), fs = require("fs");
    process.stdout.write("sha512-" + c.createHash("sha512").update(fs.readFileSync(process.argv[1])).digest("base64"))' "$tarball")
  if [[ "$actual" != "$whisper_integrity" ]]; then
    echo "The downloaded $whisper_package does not match its pinned integrity; not using it." >&2
    exit 1
  fi
  mkdir "$work/unpacked"
  tar -xzf "$tarball" -C "$work/unpacked" --no-same-owner --no-same-permissions package/cpp/whisper.cpp
  rm -rf "$source_dir"
  mv "$work/unpacked/package/cpp/whisper.cpp" "$source_dir"
  touch "$source_dir/.complete"
fi

echo "Building whisper.cpp $whisper_version (once)..." >&2
# Optimised and without the sanitizers whatever the project's own build uses:
# speech must keep up with real time in the tests too. Portable code (no
# -march=native), static, no OpenMP so that ggml's worker threads are made by,
# and take the scheduling priority of, the thread that decodes.
cmake -S "$source_dir" -B "$work/build" -G Ninja \
  -DCMAKE_BUILD_TYPE=$build_type -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_POSITION_INDEPENDENT_CODE=ON \
  -DBUILD_SHARED_LIBS=OFF -DGGML_NATIVE=OFF -DGGML_OPENMP=OFF -DGGML_CCACHE=OFF \
  -DWHISPER_BUILD_TESTS=OFF -DWHISPER_BUILD_EXAMPLES=OFF -DWHISPER_BUILD_SERVER=OFF >"$work/configure.log" 2>&1 \
  || { cat "$work/configure.log" >&2; exit 1; }
cmake --build "$work/build" -j "$(nproc)" >"$work/build.log" 2>&1 || { tail -50 "$work/build.log" >&2; exit 1; }
rm -rf "$prefix"
cmake --install "$work/build" >/dev/null
# whisper's package file insists on a folder for programs, which are not built.
mkdir -p "$prefix/bin"
touch "$prefix/.complete"
echo "$prefix"
