#!/bin/bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Makes the archive and image fixtures of the tests in tests/fixtures/archives
# and tests/fixtures/images (see the README in each for what each file is and
# how it was made). The results are
# committed, so the tests need none of these tools; run this again only to
# change a fixture. Needs zip, python3 and, for the LH5 archives, jlha
# (package jlha-utils, Java); without jlha the committed LH5 archives stay.
# The archives of every LHA method need javac with jLHA (jlha-utils), the
# Deflate64 one 7zz (package 7zip); without them the committed ones stay.
# With the argument "images" only the image fixtures are made again.
set -euo pipefail
cd "$(dirname "$0")/.."
out=tests/fixtures/archives
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TZ=UTC

make_archives() {
# The files the real archivers pack: a text, some incompressible bytes, and
# a file in a folder, all with a fixed time.
src=$work/src
mkdir -p "$src/DOCS"
for i in $(seq 1 200); do printf 'Line %03d of the read-me file\r\n' "$i"; done > "$src/README.TXT"
python3 -c 'import random,sys; r=random.Random(1994); sys.stdout.buffer.write(bytes(r.randrange(256) for _ in range(3000)))' > "$src/DATA.BIN"
printf 'Manual page\r\n' > "$src/DOCS/MANUAL.TXT"
find "$src" -exec touch -t 199406011200 {} +

(cd "$src" && zip -q -X -0 -r "$work/stored.zip" README.TXT DATA.BIN DOCS)
(cd "$src" && zip -q -X -9 -r "$work/deflate.zip" README.TXT DATA.BIN DOCS)
cp "$work/stored.zip" "$work/deflate.zip" "$out/"

python3 tools/craft_archives.py "$out"

# A self-extracting ZIP: the small DOS program in front of the deflated
# archive, its offsets fixed by zip -A as PKZIP's ZIP2EXE did.
cat "$out/stub.exe" "$work/deflate.zip" > "$out/sfx_zip.exe"
zip -q -A "$out/sfx_zip.exe"
# The same without the fix: unzip reads it but warns of the bytes in front.
cat "$out/stub.exe" "$work/deflate.zip" > "$out/sfx_zip_raw.exe"
# A self-extracting ZIP in the .COM form (no MZ header), named .EXE.
cat "$out/stub.com" "$work/deflate.zip" > "$out/sfx_com_zip.exe"
zip -q -A "$out/sfx_com_zip.exe"

# A ZIP whose deflated data is damaged: one byte of README.TXT's data
# flipped, so that unzip reports a bad CRC.
python3 - "$work/deflate.zip" "$out/badcrc.zip" <<'PY'
import sys
data = bytearray(open(sys.argv[1], 'rb').read())
name_len = int.from_bytes(data[26:28], 'little')
extra_len = int.from_bytes(data[28:30], 'little')
data[30 + name_len + extra_len + 10] ^= 0x55
open(sys.argv[2], 'wb').write(data)
PY

# LH5 archives at header levels 0, 1 and 2 by jlha, and a self-extracting
# one from the level-1 archive.
if command -v jlha >/dev/null 2>&1; then
  for level in 0 1 2; do
    rm -f "$work/lh5_level$level.lzh"
    (cd "$src" && jlha "a$level" "$work/lh5_level$level.lzh" README.TXT DATA.BIN DOCS/MANUAL.TXT >/dev/null)
    cp "$work/lh5_level$level.lzh" "$out/"
  done
  cat "$out/stub.exe" "$out/lh5_level1.lzh" > "$out/sfx_lh5.exe"
else
  echo "jlha is not installed: the committed LH5 archives are kept" >&2
fi

# One archive of the three files for each method of the LHA archivers, by
# the jLHA library (tools/lzh_methods/MakeLzh.java, javac), README.TXT
# compressed with the method, and one with README.TXT in Deflate64 by
# 7-Zip (package 7zip); without these tools the committed ones stay.
mkdir -p "$out/methods"
jar=/usr/share/java/jlha.jar
if command -v javac >/dev/null 2>&1 && [ -f "$jar" ]; then
  javac -d "$work" -cp "$jar" tools/lzh_methods/MakeLzh.java
  for method in lh1 lh2 lh3 lh4 lh5 lh6 lh7 lzs lz5; do
    rm -f "$out/methods/$method.lzh"
    (cd "$src" && java -cp "$jar:$work" MakeLzh "$OLDPWD/$out/methods/$method.lzh" "-$method-" 1 \
       README.TXT DATA.BIN DOCS/MANUAL.TXT)
  done
  # -lh2- and -lh3- over more kinds of data (tools/lzh_methods/lharc2_inputs.py):
  # enough copies and symbols for -lh2- to halve both its trees, several
  # -lh3- blocks, the longest copies, nearly none, an empty file; header
  # levels 0 and 2.
  for bits in 345000 100000; do
    mkdir -p "$work/lharc2_$bits"
    python3 tools/lzh_methods/lharc2_inputs.py "$work/lharc2_$bits" "$bits"
    touch -t 199406011200 "$work/lharc2_$bits"/*
  done
  make_lzh() {  # OUT METHOD LEVEL FOLDER FILE...
    local out_file=$1 method=$2 level=$3 folder=$4
    shift 4
    rm -f "$out/methods/$out_file"
    (cd "$folder" && java -cp "$jar:$work" MakeLzh "$OLDPWD/$out/methods/$out_file" "$method" "$level" "$@")
  }
  make_lzh lh2_big.lzh -lh2- 1 "$work/lharc2_345000" BITS.BIN
  make_lzh lh3_blocks.lzh -lh3- 1 "$work/lharc2_100000" BITS.BIN
  make_lzh lh2_kinds_level0.lzh -lh2- 0 "$work/lharc2_100000" REPEAT.BIN NOISE.BIN EMPTY.TXT
  make_lzh lh3_kinds_level2.lzh -lh3- 2 "$work/lharc2_100000" REPEAT.BIN NOISE.BIN EMPTY.TXT
else
  echo "javac or jLHA is not installed: the committed archives of every LHA method are kept" >&2
fi
if command -v 7zz >/dev/null 2>&1; then
  rm -f "$out/methods/deflate64.zip"
  (cd "$src" && 7zz a -tzip -mm=Deflate64 -mx=9 "$OLDPWD/$out/methods/deflate64.zip" README.TXT DATA.BIN DOCS >/dev/null)
else
  echo "7zz is not installed: the committed Deflate64 archive is kept" >&2
fi
}

# Diskette and CD images (tests/fixtures/images, see the README there): the
# sample's raw 360 KB images written again by libdsk's dsktrans as ImageDisk,
# Teledisk and CopyQM (dsktrans draws progress on standard output), and a
# small ISO 9660 CD image by genisoimage, with Rock Ridge and Joliet names
# beside the ISO 9660 ones. Needs libdsk-utils and genisoimage.
images=tests/fixtures/images
mkdir -p "$images"
for n in 1 2 3; do
  dsktrans -otype imd "sample/images/disk$n.img" "$images/disk$n.imd" >/dev/null
  dsktrans -otype tele "sample/images/disk$n.img" "$images/disk$n.td0" >/dev/null
  dsktrans -otype copyqm "sample/images/disk$n.img" "$images/disk$n.cqm" >/dev/null
done
cd_src=$work/cd
mkdir -p "$cd_src/SUB/DEEP" "$cd_src/Long_Directory_Name"
cp sample/disk1/INSTALL.DTA "$cd_src/"
printf 'In a folder\r\n' > "$cd_src/SUB/A.DAT"
printf 'Deeper\r\n' > "$cd_src/SUB/DEEP/deep.txt"
printf 'A long name\r\n' > "$cd_src/longfilename.text"
printf 'Inner\r\n' > "$cd_src/Long_Directory_Name/inner.txt"
printf 'No extension\r\n' > "$cd_src/NOEXT"
find "$cd_src" -exec touch -t 199406011200 {} +
genisoimage -quiet -no-pad -R -J -V SAMPLE_CD -o "$images/cd.iso" "$cd_src"
[ "${1:-}" = images ] || make_archives
echo "fixtures written to $images"
