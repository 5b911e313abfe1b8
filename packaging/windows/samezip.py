#!/usr/bin/env python3
"""Rewrites a zip so that the same files give the same bytes, wherever and whenever it was made:

    python3 samezip.py PACKAGE.zip

the entries in the order of their names, each with the time SOURCE_DATE_EPOCH gives (else the
zip format's earliest, 1980-01-01), permissions 0644 for files and 0755 for folders whatever the
umask was, and no extra fields (which carry further times and the packer's user ids)."""
import os
import sys
import time
import zipfile

path = sys.argv[1]
epoch = int(os.environ.get("SOURCE_DATE_EPOCH", "315532800"))
# The zip format counts from 1980 and has two-second steps.
stamp = time.gmtime(max(epoch, 315532800))[:6]

with zipfile.ZipFile(path) as source:
    entries = [(info, source.read(info)) for info in source.infolist()]

entries.sort(key=lambda entry: entry[0].filename)
temporary = path + ".same"
with zipfile.ZipFile(temporary, "w") as target:
    for info, data in entries:
        entry = zipfile.ZipInfo(info.filename, date_time=stamp)
        entry.create_system = 3  # Unix, so that the permissions below are read
        is_folder = info.filename.endswith("/")
        mode = 0o40755 if is_folder else 0o100644
        entry.external_attr = (mode << 16) | (0x10 if is_folder else 0)  # 0x10: MS-DOS folder
        entry.compress_type = zipfile.ZIP_STORED if is_folder else zipfile.ZIP_DEFLATED
        target.writestr(entry, data, compresslevel=9)
os.replace(temporary, path)
