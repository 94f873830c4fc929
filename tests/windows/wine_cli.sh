#!/usr/bin/env bash
# seo5-cli for the script tests of the Windows build: the cross-built seo5-cli.exe
# (SEO5_CLI_EXE) under wine, its arguments, standard streams and exit code passed through.
# Wine's own messages stay off unless WINEDEBUG asks for them.
: "${SEO5_CLI_EXE:?path of seo5-cli.exe}"
export WINEDEBUG=${WINEDEBUG:--all}
exec wine "$SEO5_CLI_EXE" "$@"
