#!/usr/bin/env bash
# Runs a program under qemu-user with a processor model and checks that it
# succeeds and prints every expected line.
#   run-under-qemu.sh MODEL 'LINE REGEX;LINE REGEX;...' PROGRAM [ARGS...]
# qemu stops with SIGILL on any instruction above the model. Exits 77, which
# ctest reports as skipped, when qemu-x86_64 is missing.
set -u
model=$1
expected=$2
shift 2

if ! command -v qemu-x86_64 >/dev/null 2>&1; then
  echo "SKIPPED: qemu-x86_64 is missing (Debian's qemu-user; scripts/setup installs it)"
  exit 77
fi

output=$(qemu-x86_64 -cpu "$model" "$@" 2>&1)
status=$?
printf '%s\n' "$output"
if [ $status -ne 0 ]; then
  echo "FAILED: exit status $status under -cpu $model"
  exit 1
fi
IFS=';' read -ra lines <<< "$expected"
for line in "${lines[@]}"; do
  if ! grep -Eqx -- "$line" <<< "$output"; then
    echo "FAILED: no line matching '$line' under -cpu $model"
    exit 1
  fi
done
