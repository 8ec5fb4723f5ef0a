#!/usr/bin/env bash
# Installs what building and testing need, when it is missing (Debian). The
# CUPS packages build the CUPS filter and run its end-to-end test under a
# private cupsd; ghostscript makes and renders its PDF pages. The printer
# application checks logins with PAM; its security test makes test users
# (passwd), reads the listeners (iproute2) and asks the web pages (curl).
# The pipeline compresses the coded lines it keeps for later with zstd.
# lcms2 is the colour benchmark's outside anchor (benchmarks only).
set -euo pipefail
need=()
for pkg in g++ cmake make libgtest-dev libgmock-dev libbenchmark-dev libpng-dev libjpeg-dev \
           libzstd-dev \
           libcups2-dev cups-daemon cups-client cups cups-filters ghostscript \
           libpappl-dev cups-ipp-utils libpam0g-dev libpam-modules passwd iproute2 curl liblcms2-dev \
           dpkg-dev debhelper fakeroot lintian python3 pkgconf; do
  dpkg -s "$pkg" >/dev/null 2>&1 || need+=("$pkg")
done
if [ ${#need[@]} -gt 0 ]; then
  echo "installing: ${need[*]}"
  if [ "$(id -u)" -eq 0 ]; then
    apt-get update -q
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${need[@]}"
  else
    sudo apt-get update -q
    sudo DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${need[@]}"
  fi
fi
