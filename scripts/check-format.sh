#!/usr/bin/env bash
# Fails, naming the files, when a C++ source of the host or the server strays from .clang-format.
set -euo pipefail
cd "$(dirname "$0")/.."
find host server protocol/tests \( -name '*.cpp' -o -name '*.h' \) -print0 |
  xargs -0 clang-format --style=file --dry-run --Werror
