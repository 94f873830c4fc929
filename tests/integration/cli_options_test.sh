#!/usr/bin/env bash
# Every seo5-cli command either takes each host option that rank takes or refuses it by
# name, on a line of its own, before its usage line: never the two run together. Commands are read from the help, so a new one is covered.
# Needs SEO5_CLI (set by ctest).
set -euo pipefail
: "${SEO5_CLI:?path of seo5-cli}"

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

mapfile -t commands < <("$SEO5_CLI" --help | sed -n 's/^  seo5-cli \([a-z-]*\).*/\1/p' | sort -u)
[ "${#commands[@]}" -ge 5 ] || fail "commands from the help: ${commands[*]}"
for command in "${commands[@]}"; do
  for option in --search-host --suggest-host --cache-host; do
    code=0
    err=$("$SEO5_CLI" "$command" "$option" 127.0.0.1:1 2>&1 >/dev/null </dev/null) || code=$?
    what="seo5-cli $command $option: exit $code, said: $err"
    # A usage line, if any, stands on a line of its own.
    if grep -q "usage: " <<<"$err"; then
      [ "$(grep -c '^usage: seo5-cli '"$command" <<<"$err")" -eq 1 ] &&
        [ "$(grep -c 'usage: ' <<<"$err")" -eq 1 ] || fail "$what (the usage line)"
    fi
    # A command that does not take the option names it, alone on its line, as a usage
    # error; one that takes it goes on (and may fail for the address or the arguments).
    if grep -q "unknown option" <<<"$err"; then
      [ "$code" -eq 2 ] && grep -qx "seo5-cli: unknown option $option" <<<"$err" ||
        fail "$what (the refusal)"
    fi
  done
done
echo "PASS"
