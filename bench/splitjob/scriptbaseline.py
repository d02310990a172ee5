#!/usr/bin/python3
# The script a user would write with PyMuPDF (Debian's python3-fitz) for the job `scindex split --at
# X,Y` does: read the text of the line whose left/top is at X,Y (layout pixels at 96 dpi), start a new
# document wherever that text changes, and write each range to its own PDF named after the text.
# Usage: scriptbaseline.py X,Y OUTPUT_DIR INPUT.pdf
import os
import re
import sys

import fitz

x, y = (float(v) * 72 / 96 for v in sys.argv[1].split(","))
out, path = sys.argv[2], sys.argv[3]
doc = fitz.open(path)


def text_at(page):
    best, best_d = "", 6.0
    for block in page.get_text("dict")["blocks"]:
        for line in block.get("lines", []):
            x0, y0 = line["bbox"][:2]
            d = abs(x0 - x) + abs(y0 - y)
            if d < best_d:
                best, best_d = "".join(s["text"] for s in line["spans"]).strip(), d
    return best


ranges = []
for number, page in enumerate(doc):
    text = text_at(page)
    if not ranges or text != ranges[-1][0]:
        ranges.append([text, number, number])
    else:
        ranges[-1][2] = number

used = set()
for text, first, last in ranges:
    name = re.sub(r'[\\/:*?"<>|]', "_", text) or "untitled"
    stem, n = name, 1
    while name in used:
        n += 1
        name = f"{stem} ({n})"
    used.add(name)
    part = fitz.open()
    part.insert_pdf(doc, from_page=first, to_page=last)
    part.save(os.path.join(out, name + ".pdf"))
    part.close()
print(len(ranges))
