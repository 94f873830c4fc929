#!/usr/bin/env bash
# The locks' annotations do their work: clang's analysis, as the thread-safety build runs
# it, refuses a guarded member touched without its mutex, a function that needs the mutex
# called without it, and a wait without it, and takes the same code with the lock held.
# Needs SEO5_SOURCE_DIR (set by ctest) and clang++.
set -euo pipefail
: "${SEO5_SOURCE_DIR:?source folder}"

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

command -v clang++ >/dev/null || fail "clang++ is not installed"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Compiles the body of `void Touch(Counter& c)` as the thread-safety build would; prints
# what clang said and returns its exit code.
analyse() {
  cat >"$work/case.cpp" <<CASE
#include "sync/mutex.h"
struct Counter {
  seo5::Mutex mu;
  seo5::CondVar changed;
  int value GUARDED_BY(mu) = 0;
  void Bump() REQUIRES(mu) { ++value; }
};
void Touch(Counter& c) { $1 }
CASE
  clang++ -std=c++20 -fsyntax-only -Wthread-safety -Werror -I "$SEO5_SOURCE_DIR/src" \
    "$work/case.cpp" 2>&1
}

# body | expected: "ok" or a piece of clang's complaint
cases=(
  "seo5::MutexLock hold(&c.mu); ++c.value; c.Bump();|ok"
  "seo5::MutexLock hold(&c.mu); while (c.value == 0) c.changed.Wait(c.mu);|ok"
  "++c.value;|requires holding mutex 'c.mu'"
  "int v = c.value; (void)v;|requires holding mutex 'c.mu'"
  "c.Bump();|requires holding mutex 'c.mu'"
  "c.changed.Wait(c.mu);|requires holding mutex 'c.mu'"
  "c.mu.Lock(); ++c.value;|still held at the end of function"
)
for entry in "${cases[@]}"; do
  body=${entry%|*}
  expected=${entry##*|}
  code=0
  said=$(analyse "$body") || code=$?
  if [ "$expected" = ok ]; then
    [ "$code" -eq 0 ] || fail "'$body' was refused: $said"
  else
    [ "$code" -ne 0 ] || fail "'$body' was taken"
    grep -qF "$expected" <<<"$said" || fail "'$body': expected '$expected', clang said: $said"
  fi
done
echo "ok: ${#cases[@]} cases"
