#!/usr/bin/env bash
# Installs what is missing, builds the standalone program and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DOSTINEL_BUILD_TESTS=OFF -DOSTINEL_BUILD_BENCHMARKS=OFF
cmake --build build-release --target Ostinel2_Standalone Ostinel2_VST3 -j"$(nproc)"
exec "build-release/Ostinel2_artefacts/Release/Standalone/Ostinel 2" "$@"
