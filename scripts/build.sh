#!/usr/bin/env bash
# Configures and builds into build/ (Release with assertions kept).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DVT_ASSERTS=ON
cmake --build build --parallel
