#!/usr/bin/env python3
"""Builds the demo option ROM (demo.rom) and its globals file (globals85.txt).

A small HP-85 option ROM for the window at 60000 octal, assembled by the little
two-pass assembler below: ROM number 150 octal, the five header words, a runtime
table and a parse table, three keywords (BEEP, TWICE, HELLO), runtime routines with
their attribute bytes in front, calls of ROMJSB, ERROR+ and other system routines,
an ASC message, two ASP error messages, a table of routine addresses used by an
indexed JSB, a GTO, zero bytes up to 77773 octal and four checksum bytes.

The system addresses in globals85.txt are the demo's own; a real globals file
lists the addresses of the machine's system ROMs.

Run it from anywhere: python3 make_demo.py [output folder, default: beside this script]
"""
import os
import sys

BASE = 0o60000
ROM_NUMBER = 0o150

GLOBALS = [  # name, kind, value (octal)
    ("ROMJSB", "DAD", 0o4776),
    ("ERROR", "DAD", 0o6615),
    ("ERROR+", "DAD", 0o6611),
    ("ONEB", "DAD", 0o56113),
    ("NUMVAL", "DAD", 0o12412),
    ("OUTSTR", "DAD", 0o35052),
    ("GET1N", "DAD", 0o14337),
    ("SOUND", "DAD", 0o44540),
    ("TONE", "DAD", 0o100720),
    ("ROMFL", "DAD", 0o101231),
    ("RTNTOK", "EQU", 0o16),
]
SYMBOLS = {name: value for name, _, value in GLOBALS}


class Assembler:
    """Two passes over the same program text: the first only learns the labels."""

    def __init__(self):
        self.labels = {}
        self.final = False
        self.start()

    def start(self):
        self.out = bytearray()

    def here(self):
        return BASE + len(self.out)

    def label(self, name):
        if not self.final:
            self.labels[name] = self.here()

    def value(self, name):
        if isinstance(name, int):
            return name
        if name in SYMBOLS:
            return SYMBOLS[name]
        return self.labels.get(name, 0) if not self.final else self.labels[name]

    def byte(self, *values):
        for v in values:
            self.out.append(v & 0xFF)

    def word(self, name):
        v = self.value(name)
        self.byte(v & 0xFF, v >> 8)

    def ascii(self, text, last_bit=False):
        data = bytearray(text.encode("ascii"))
        if last_bit:
            data[-1] |= 0x80
        self.out += data

    # instructions (opcodes in octal, as the Series 80 listings write them)
    def arp(self, r): self.byte(r)
    def drp(self, r): self.byte(0o100 + r)
    def op(self, opcode, *operand): self.byte(opcode, *operand)
    def op_word(self, opcode, name): self.byte(opcode); self.word(name)
    def jump(self, opcode, name):
        target = self.value(name)
        offset = (target - (self.here() + 2)) & 0xFF if self.final else 0
        self.byte(opcode, offset)


def program(a):
    a.start()
    # header: ROM number, its complement, and the five table pointers
    a.byte(ROM_NUMBER, ROM_NUMBER ^ 0xFF)
    for name in ("RUNTIM", "TOKENS", "PARSE", "ERMSGS", "INIT"):
        a.word(name)

    a.label("RUNTIM")
    a.word(0)
    for name in ("BEEP.", "TWICE.", "HELLO."):
        a.word(name)
    a.label("PARSE")
    a.word(0)
    for name in ("BEEPP", "0", "HELLOP"):
        a.word(0 if name == "0" else name)

    a.label("TOKENS")
    for keyword in ("BEEP", "TWICE", "HELLO"):
        a.ascii(keyword, last_bit=True)
    a.byte(0o377)

    a.label("ERMSGS")
    a.ascii("BAD TONE", last_bit=True)
    a.ascii("TOO BIG", last_bit=True)
    a.byte(0o377)

    # initialisation: mark the ROM as present
    a.label("INIT")
    a.drp(0o36)
    a.op(0o250, 1)                       # LDB R36,=1
    a.op_word(0o262, "ROMFL")            # STBD R36,=ROMFL
    a.op(0o236)                          # RTN

    # BEEP <tone>: statement (attribute byte 241 in front)
    a.byte(0o241)
    a.label("BEEP.")
    a.op_word(0o316, "ONEB")             # JSB =ONEB
    a.drp(0o36)
    a.op(0o310, 100)                     # CMB R36,=144
    a.jump(0o372, "BEEPOK")              # JNC BEEPOK
    a.op_word(0o316, "ERROR+")           # JSB =ERROR+
    a.byte(1)                            # error 1: BAD TONE
    a.op(0o236)                          # RTN
    a.label("BEEPOK")
    a.op_word(0o262, "TONE")             # STBD R36,=TONE
    a.op_word(0o316, "ROMJSB")           # JSB =ROMJSB
    a.word("SOUND")                      # routine of ROM 0
    a.byte(0)
    a.op(0o236)                          # RTN

    # TWICE(x): function (attribute bytes 20, 55 in front)
    a.byte(0o20, 0o55)
    a.label("TWICE.")
    a.drp(0o40)
    a.arp(0o12)
    a.op(0o343)                          # POMD R40,-R12
    a.op(0o203)                          # ERM R40 (no prefix needed: DRP in force)
    a.label("TWLOOP")
    a.op(0o213)                          # DCM R40
    a.jump(0o366, "TWLOOP")              # JNZ TWLOOP
    a.arp(0o22)
    a.op_word(0o306, "ROUTNS")           # JSB X22,ROUTNS
    a.drp(0o40)
    a.arp(0o12)
    a.op(0o345)                          # PUMD R40,+R12
    a.drp(4)
    a.op_word(0o251, a.value("TWDONE") - 1)  # GTO TWDONE
    a.label("TWDONE")
    a.op(0o236)                          # RTN

    # HELLO: statement that prints its message
    a.byte(0o241)
    a.label("HELLO.")
    a.drp(0o26)
    a.op_word(0o251, "HELMSG")           # LDM R26,=HELMSG
    a.drp(0o36)
    a.op(0o250, 11)                      # LDB R36,=13
    a.op_word(0o316, "OUTSTR")           # JSB =OUTSTR
    a.op(0o236)                          # RTN
    a.label("HELMSG")
    a.ascii("HELLO THERE")

    # parse routines
    a.label("BEEPP")
    a.op_word(0o316, "GET1N")            # JSB =GET1N
    a.op(0o236)
    a.label("HELLOP")
    a.op(0o236)

    # address table for the indexed JSB in TWICE
    a.label("ROUTNS")
    a.word("BEEP.")
    a.word("HELLO.")

    # zeros up to the checksums, then four checksum bytes
    a.out += bytes(0o77774 - a.here())
    total = sum(a.out)
    a.byte(total & 0xFF, total >> 8, ~total & 0xFF, (~total >> 8) & 0xFF)


def main():
    a = Assembler()
    program(a)
    a.final = True
    program(a)
    assert len(a.out) == 8192
    here = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, "demo.rom"), "wb") as f:
        f.write(a.out)
    with open(os.path.join(here, "globals85.txt"), "w", newline="\r\n") as f:
        f.write("! System symbols for the demo ROM (the demo's own values).\n")
        for name, kind, value in GLOBALS:
            f.write(f"{name:<8}{kind} {value:o}\n")


if __name__ == "__main__":
    main()
