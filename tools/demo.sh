#!/usr/bin/env bash
# Builds the programs and shows their usage. (Grows into the full demo:
# sample pages through rasterfilter, and previews of the jobs.)
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install_deps.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build/release -j"$(nproc)"
ls build/release
