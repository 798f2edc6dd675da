#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need. Missing packages are
# installed when running as root; otherwise the install command is printed and the
# script fails.
set -euo pipefail

PACKAGES=(
  cmake ninja-build g++ gcc pkg-config make
  libgtest-dev libgmock-dev libbenchmark-dev
  libpugixml-dev uuid-dev libsqlite3-dev liblmdb-dev libleveldb-dev libjpeg62-turbo-dev
  clang libclang-rt-14-dev lld
  libgtk-3-dev xvfb xauth fonts-dejavu-core librsvg2-common
  glusterfs-server glusterfs-client
  ceph-mon ceph-osd ceph-mds ceph-fuse ceph-common
)

missing=()
for p in "${PACKAGES[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  if [[ "$status" != "install ok installed" ]]; then
    missing+=("$p")
  fi
done

if [[ ${#missing[@]} -eq 0 ]]; then
  exit 0
fi

if [[ $(id -u) -eq 0 ]]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  apt-get install -y --no-install-recommends "${missing[@]}"
else
  echo "Missing packages: ${missing[*]}" >&2
  echo "Install them with: sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
