#!/bin/bash
# The real client carries its default icon in its resource table, an icon swap on a copy
# of it (in a folder whose name has spaces, quotes and $) writes exactly the group record
# and the first image, a bad icon changes nothing, and the copy still runs after many
# swaps: without a display it ends at once with its message.
# The table is read back here by an independent reader (Python), not by our code.
set -euo pipefail
: "${SEO5_CLIENT:?}" "${SEO5_SET_ICON:?}" "${SEO5_SOURCE_DIR:?}"

base=$(mktemp -d)
trap 'rm -rf "$base"' EXIT
dir="$base/it's a \"copy\" \$HOME"
mkdir -p "$dir"
exe="$dir/seo5"
cp "$SEO5_CLIENT" "$exe"

# table_entry FILE TYPE ID LANG: the hex of that resource's data.
table_entry() {
  python3 - "$@" <<'PY'
import struct, sys
path, want = sys.argv[1], tuple(int(v, 0) for v in sys.argv[2:5])
data = open(path, "rb").read()
dir_offset, count, size, version = struct.unpack("<IIII", data[-24:-8])
assert data[-8:] == b"SEO5RES\0" and version == 1, "no table"
table = data[len(data) - size:]
for i in range(count):
    rtype, rid, lang, _, off, length = struct.unpack("<HHHHII", table[dir_offset + 16 * i:][:16])
    if (rtype, rid, lang) == want:
        print(table[off:off + length].hex())
        sys.exit(0)
sys.exit("no such resource")
PY
}

# ico FILE: a several-image icon whose first image is 16x16 4-bit.
python3 - "$base/several.ico" <<'PY'
import struct, sys
images = [(16, 16, 16, 1, 4, b"\x01" * 296), (32, 32, 0, 1, 32, b"\x02" * 4264)]
out = struct.pack("<HHH", 0, 1, len(images))
offset = 6 + 16 * len(images)
for w, h, c, p, b, d in images:
    out += struct.pack("<BBBBHHII", w, h, c, 0, p, b, len(d), offset)
    offset += len(d)
out += b"".join(i[5] for i in images)
open(sys.argv[1], "wb").write(out)
PY

# The default icon, as built.
default_icon="$SEO5_SOURCE_DIR/src/gtk/resources/pictures/app_icon.ico"
expected_image=$(python3 -c "
import struct,sys; d=open(sys.argv[1],'rb').read(); size,off=struct.unpack('<II',d[14:22]); print(d[off:off+size].hex())" "$default_icon")
[ "$(table_entry "$exe" 3 1 0x0804)" = "$expected_image" ] || { echo "default icon not stored"; exit 1; }

# A swap: the group record and the first image, byte for byte.
"$SEO5_SET_ICON" "$base/several.ico" "$exe"
[ "$(table_entry "$exe" 14 1 0x0804)" = "000001000100101010000100040028010000""0100" ] ||
  { echo "group record: $(table_entry "$exe" 14 1 0x0804)"; exit 1; }
[ "$(table_entry "$exe" 3 1 0x0804)" = "$(python3 -c 'print("01"*296)')" ] || { echo "image"; exit 1; }

# A bad icon changes nothing.
before=$(sha256sum < "$exe")
head -c 21 "$base/several.ico" > "$base/short.ico"
if "$SEO5_SET_ICON" "$base/short.ico" "$exe" 2>/dev/null; then echo "short icon accepted"; exit 1; fi
[ "$(sha256sum < "$exe")" = "$before" ] || { echo "changed by a bad icon"; exit 1; }

# Many swaps: one table, and the program still runs.
size=$(stat -c %s "$exe")
for i in $(seq 1 10); do
  "$SEO5_SET_ICON" "$default_icon" "$exe"
  "$SEO5_SET_ICON" "$base/several.ico" "$exe"
done
[ "$(stat -c %s "$exe")" = "$size" ] || { echo "the table grew"; exit 1; }
set +e
out=$(env -u DISPLAY -u WAYLAND_DISPLAY timeout 60 "$exe" 2>&1)
rc=$?
set -e
[ "$rc" = 1 ] && [[ "$out" == *"no display"* ]] || { echo "did not run: rc=$rc $out"; exit 1; }
[ "$(ls -A "$dir")" = "seo5" ] || { echo "left behind: $(ls -A "$dir")"; exit 1; }
echo "client icon: ok"
