#!/usr/bin/env bash
# Runs the bill example in a temporary folder of its own and removes the folder afterwards.
# Usage: run-bill-example.sh <bill_example program> <GAEB award file>
set -euo pipefail
work=$(mktemp -d "${TMPDIR:-/tmp}/bill-example.XXXXXX")
trap 'rm -rf "$work"' EXIT
"$1" "$work" "$2"
