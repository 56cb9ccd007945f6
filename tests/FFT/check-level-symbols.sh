#!/usr/bin/env bash
# Checks that instruction-set code stays in its level group: every object of
# a library that defines a symbol of a group's namespace (the FFT library's
# zel::fft_sse2, fft_sse3, fft_ssse3, fft_sse41, fft_avx; the audio kernels'
# zel::avx) defines no global or weak symbol outside it. An inline or
# template function emitted by such an object could otherwise be linked into
# the code of another level, and run, say, AVX instructions on a processor
# without them. The compiler's hidden reference to the exception personality
# routine (DW.ref.__gxx_personality_v0, a data word that optimised objects
# with exception tables carry) is no code of any level.
#   check-level-symbols.sh NM LIBRARY
set -euo pipefail
nm=$1
library=$2
"$nm" -C --defined-only -g "$library" | awk '
  # The level group a symbol belongs to, or "" for none.
  function groupOf(name) {
    sub(/^(guard variable|vtable|typeinfo|typeinfo name) for /, "", name)
    if (match(name, /^zel::fft_(sse2|sse3|ssse3|sse41|avx)::/)) return substr(name, 6, RLENGTH - 7)
    if (match(name, /^zel::avx::/)) return "avx"
    return ""
  }
  function flush(   i, out) {
    out = ""
    if (group != "")
      for (i = 1; i <= count; i++)
        if (groups[i] != group) out = out "  " names[i] "\n"
    if (out != "") { printf "%s (%s) also defines:\n%s", object, group, out; bad = 1 }
    count = 0; group = ""
  }
  /^$/ { next }
  /:$/ { flush(); object = $0; next }
  {
    name = $0; sub(/^[0-9a-f]* *[A-Za-z] /, "", name)
    if (name ~ /^DW\.ref\./) next
    names[++count] = name; groups[count] = groupOf(name)
    if (group == "") group = groups[count]
  }
  END { flush(); exit bad }
' || { echo "FAILED: level code outside its namespace"; exit 1; }
echo "every level object keeps to its namespace"
