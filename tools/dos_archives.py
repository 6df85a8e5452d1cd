#!/usr/bin/env python3
"""Small DOS-era files that no tool on a Debian machine makes.

  dos_archives.py lzh OUT.LZH FILE...    an LHA archive of stored (-lh0-)
                                          entries with level 0 headers, the
                                          form LHarc 1.x wrote for files it
                                          could not shrink
  dos_archives.py stub OUT.EXE MESSAGE   a tiny MS-DOS .EXE that prints
                                          MESSAGE and ends; used as the
                                          program in front of a
                                          self-extracting archive

Entries keep the file's base name as given (DOS names are upper case), the
file's modification time as a DOS date and time, and the archive attribute.
"""

import os
import struct
import sys
import time


def crc16(data: bytes) -> int:
    """CRC-16 as LHA computes it (polynomial 0xA001, reflected, start 0)."""
    crc = 0
    for byte in data:
        crc ^= byte
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return crc


def dos_timestamp(seconds: float) -> int:
    t = time.localtime(seconds)
    date = ((t.tm_year - 1980) << 9) | (t.tm_mon << 5) | t.tm_mday
    clock = (t.tm_hour << 11) | (t.tm_min << 5) | (t.tm_sec // 2)
    return (date << 16) | clock


def lzh_entry(path: str) -> bytes:
    with open(path, "rb") as f:
        data = f.read()
    name = os.path.basename(path).encode("ascii")
    if len(name) > 255:
        raise SystemExit(f"name too long for a level 0 header: {path}")
    # Everything after the two leading bytes (size and checksum) up to and
    # including the CRC counts as the header; the checksum is the byte sum.
    body = b"-lh0-" + struct.pack("<IIIBBB", len(data), len(data),
                                  dos_timestamp(os.path.getmtime(path)),
                                  0x20, 0, len(name))
    body += name + struct.pack("<H", crc16(data))
    return bytes([len(body), sum(body) & 0xFF]) + body + data


def write_lzh(out: str, files: list) -> None:
    with open(out, "wb") as f:
        for path in files:
            f.write(lzh_entry(path))
        f.write(b"\0")  # a header size of 0 ends the archive


def write_stub(out: str, message: str) -> None:
    # push cs / pop ds / mov dx,msg / mov ah,9 / int 21h / mov ax,4C00h / int 21h
    text = message.encode("ascii") + b"\r\n$"
    code_len = 14
    code = bytes([0x0E, 0x1F, 0xBA]) + struct.pack("<H", code_len) + bytes(
        [0xB4, 0x09, 0xCD, 0x21, 0xB8, 0x00, 0x4C, 0xCD, 0x21])
    assert len(code) == code_len
    image = code + text
    header_len = 32
    total = header_len + len(image)
    pages = (total + 511) // 512
    last = total % 512
    header = struct.pack("<2sHHHHHHHHHHHHH", b"MZ", last, pages, 0, header_len // 16,
                         0x10, 0xFFFF, 0, 0x100 + len(image), 0, 0, 0, 0x1C, 0)
    header += b"\0" * (header_len - len(header))
    with open(out, "wb") as f:
        f.write(header + image)


def main(argv: list) -> int:
    if len(argv) >= 3 and argv[1] == "lzh":
        write_lzh(argv[2], argv[3:])
        return 0
    if len(argv) == 4 and argv[1] == "stub":
        write_stub(argv[2], argv[3])
        return 0
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
