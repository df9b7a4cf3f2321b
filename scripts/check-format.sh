#!/usr/bin/env bash
# Fails when clang-format (the project's .clang-format) would change a tracked C++ file; the
# third-party sources keep their own format.
set -euo pipefail
cd "$(dirname "$0")/.."
git ls-files -z -- '*.cpp' '*.h' ':!:thirdparty/**' | xargs -0 -r clang-format --dry-run -Werror
echo "Format: every C++ file as clang-format writes it"
