#!/usr/bin/env python3
"""Counts the distinct addresses of an image that a jump, JSB, GTO or DEF line refers to
and that fall inside a line of the listing (not at a line's start).

    inside_targets.py LISTING XREF IMAGE

LISTING is a listing the tool wrote, XREF the cross-reference of --xref beside it, IMAGE
the machine-code file: a target past its last byte (in the next ROM) lies in no line."""
import os
import re
import sys

def main(listing, xref, image):
    starts = set()
    for line in open(listing, encoding='latin-1'):
        match = re.match(r'^([0-7]{6})  [0-7]{3} ', line)
        if match:
            starts.add(int(match.group(1), 8))
    if not starts:
        print(0)
        return
    low = min(starts)
    high = low + os.path.getsize(image)
    inside = set()
    target = None
    for line in open(xref, encoding='latin-1'):
        line = line.rstrip('\r\n')
        head = re.match(r'^([0-7]{6}) ', line)
        if head:
            target = int(head.group(1), 8)
            continue
        use = re.match(r'^ {8}[0-7]{6} .* (jump|JSB|GTO|DEF)$', line)
        if use and target is not None and low <= target < high and target not in starts:
            inside.add(target)
    print(len(inside))

main(sys.argv[1], sys.argv[2], sys.argv[3])
