#!/usr/bin/env bash
# The order in which the local-file writers reach the disk, watched with strace: the new
# content is flushed (fsync of the file that is renamed) before the rename puts it in
# place, and the folder is flushed after the rename. A writer that renames first, or
# never flushes, leaves an empty or old file after a power cut although every test that
# only kills the writer passes.
# Needs SEO5_WRITE_FILE (set by ctest) and strace.
set -euo pipefail
: "${SEO5_WRITE_FILE:?path of seo5-write-file}"
command -v strace >/dev/null || { echo "FAIL: strace is not installed" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Runs the writer under strace; prints its flushes and renames, one per line, as
# "fsync PATH" (the path of the flushed descriptor) and "rename FROM TO".
traced() {
  # LeakSanitizer cannot run under ptrace; the sanitizer build's leak check of this little
  # writer is not what this test is about.
  ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" strace -f -y -qq -o "$work/trace" \
    -e trace=fsync,fdatasync,rename,renameat,renameat2 "$SEO5_WRITE_FILE" "$@" ||
    fail "seo5-write-file $* failed"
  python3 - "$work/trace" <<'PY'
import re, sys
for line in open(sys.argv[1]):
    line = re.sub(r"^\d+ +", "", line.strip())  # the pid of -f
    m = re.match(r'(?:fsync|fdatasync)\(\d+<(.*)>\) += 0', line)
    if m:
        print("fsync", m.group(1))
        continue
    m = re.match(r'rename\("(.*)", "(.*)"\) += 0', line) or \
        re.match(r'renameat2?\([^,]+, "(.*)", [^,]+, "(.*)"', line)
    if m:
        print("rename", m.group(1), m.group(2))
PY
}

# Checks a trace: exactly one rename of a file into `target`, after a flush of that very
# file, and a flush of `folder` after the rename.
check_order() {
  local what=$1 target=$2 folder=$3 trace=$4
  python3 - "$target" "$folder" <<PY || fail "$what: $(printf '%s\n' "$trace")"
import sys
target, folder = sys.argv[1], sys.argv[2]
steps = [line.split(" ") for line in """$trace""".splitlines() if line]
renames = [i for i, s in enumerate(steps) if s[0] == "rename" and s[2] == target]
assert len(renames) == 1, "one rename into the target"
at = renames[0]
source = steps[at][1]
assert ["fsync", source] in steps[:at], "the renamed file is flushed before the rename"
assert ["fsync", folder] in steps[at + 1:], "the folder is flushed after the rename"
PY
}

dir=$(cd "$work" && pwd -P)

trace=$(traced write "$dir/style.dat" "new content")
[ "$(cat "$dir/style.dat")" = "new content" ] || fail "write: wrong content"
check_order "write" "$dir/style.dat" "$dir" "$trace"

# Over an existing file, too.
trace=$(traced write "$dir/style.dat" "newer")
check_order "write over a file" "$dir/style.dat" "$dir" "$trace"

trace=$(traced copy "$dir/style.dat" "$dir/temp.tmp")
[ "$(cat "$dir/temp.tmp")" = "newer" ] || fail "copy: wrong content"
check_order "copy" "$dir/temp.tmp" "$dir" "$trace"

mkdir "$dir/other"
printf 'moved' >"$dir/other/part"
trace=$(traced replace "$dir/other/part" "$dir/style.dat")
[ "$(cat "$dir/style.dat")" = "moved" ] || fail "replace: wrong content"
check_order "replace" "$dir/style.dat" "$dir" "$trace"
# The folder it left is flushed too, after the rename.
printf '%s\n' "$trace" | python3 -c "
import sys
steps = [l.split() for l in sys.stdin if l.strip()]
at = next(i for i, s in enumerate(steps) if s[0] == 'rename')
assert ['fsync', '$dir/other'] in steps[at + 1:]
" || fail "replace: the folder left is not flushed after the rename: $trace"
echo "PASS"
