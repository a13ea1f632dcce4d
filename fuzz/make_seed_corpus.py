#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into fuzz/corpus/<target>/.

The seeds are the shipped scripts and small scripts for each statement form,
value type and failure of the script format. Run it again after the scripts
change; files it did not write are kept.
"""
import hashlib
import pathlib

ROOT = pathlib.Path(__file__).resolve().parent
SCRIPTS = ROOT.parent / "scripts"

SCRIPT_SEEDS = [
    b"",
    b"HKCU\n{\n}\n",
    b"hkcu { a b c }",
    b"HKCU { zurreg = s 'default' { val Name = s 'text with blanks' } }",
    b"HKCU { zurreg { val D = d 4294967295 val H = d 0x10 val B = b 0aFf val E = b '' } }",
    b"HKCU { zurreg { val M = m 'a\\0b\\0' val N = m '' val O = m 'a\\0\\0b' } }",
    b"HKCU { ForceRemove zurreg { k1 { k2 { k3 = s 'deep' } } } }",
    b"HKCU { zurreg { Delete old = s 'x' NoRemove keep { val v = s 'y' } } }",
    b"HKCU { NoRemove Software { ForceRemove CLSID Delete Mime } }",
    b"HKCU { zurreg { val v = s 'a' } { nested } }",
    b"HKCU { Delete gone { orphan } }",
    b"HKCU { zurreg { val v = d notanumber } }",
    b"HKCU { zurreg { val v = b abc } }",
    b"HKCU { zurreg { val v = q 'bad type' } }",
    b"HKCU { zurreg { bad\\name } }",
    b"HKCU { first } HKLM { second { val v = s 'x' } broken",
    b"HKCU { 'quoted {key}' = s 'it''s' '' = s '''' }",
    b"HKCR { .%FILE_EXTENSION% = s '%DOCUMENT_CLASS%' { val 'Content Type' = s '100%%' } }",
    b"HKCU { %UNDEFINED% }",
    b"HKCU { %FILE_EXTENSION",
    b"HKCU { zurreg = s 'unterminated }",
    b"HKEY_DYN_DATA { a } HKCC { b } HKPD { c } HKU { d } HKEY_CURRENT_CONFIG { e }",
    b"{",
    b"HKCU",
    b"HKCU =",
    b"HKCU { k = }",
    b"HKCU { ForceRemove NoRemove Val }",
    b"HKCU { NoRemove Val v = s 'x' }",
    b"\xef\xbb\xbfHKCU { bom }",
    b"HKCU { caf\xc3\xa9 = s '\xe2\x82\xac \xf0\x9f\xa7\xb5' }",
    b"\t\r\n  \t",
    b"HKCU { zurreg_read_only = s 'x' { val Kept = s 'changed' child { val v = s 'y' } } }",
    b"HKCU { ForceRemove zurreg_read_only Delete zurreg_locked zurreg_locked { inner } }",
    b"HKCU { zurreg_read_only { val Broken = q 'x' } }",
    b"HKCR { NoRemove CLSID { ForceRemove {6D3E2049-8323-4109-9F92-869E27357C61} = s 'x' } }",
]


STORE_HEADER = b"Windows Registry Editor Version 5.00\n\n"

STORE_SEEDS = [
    STORE_HEADER,
    STORE_HEADER + b"[HKEY_CURRENT_USER]\n\n[HKEY_CURRENT_USER\\zurreg]\n@=\"default\"\n\n",
    STORE_HEADER
    + b"[HKEY_CURRENT_USER\\zurreg]\n"
    + b"\"Text\"=\"quote \\\" and backslash \\\\ here\"\n"
    + b"\"Number\"=dword:ffffffff\n"
    + b"\"Bytes\"=hex:00,11,22,33,44,55,66,77,88,99,aa,bb,cc,dd,ee,ff,00,11,22,33,44,55,\\\n"
    + b"  66,77\n"
    + b"\"Empty\"=hex:\n"
    + b"\"List\"=hex(7):6f,00,6e,00,65,00,00,00,74,00,77,00,6f,00,00,00,00,00\n"
    + b"\"Expand\"=hex(2):25,00,41,00,25,00,00,00\n"
    + b"\"None\"=hex(0):\n"
    + b"\"Odd\"=hex(1):41,00\n"
    + b"\"Unicode caf\xc3\xa9 \xe2\x82\xac\"=\"snow \xe2\x98\x83 thread \xf0\x9f\xa7\xb5\"\n"
    + b"\n[HKEY_CURRENT_USER\\zurreg\\Deeper]\n\n[HKEY_CURRENT_USER\\zurreg\\Deeper\\Deepest]\n\"x\"=\"\"\n\n"
    + b"[HKEY_DYN_DATA\\k]\n\n[HKEY_CURRENT_CONFIG\\k]\n\n[HKEY_USERS\\k]\n\n",
]


def write(target, content):
    folder = ROOT / "corpus" / target
    folder.mkdir(parents=True, exist_ok=True)
    name = hashlib.sha1(content).hexdigest()[:16]
    (folder / name).write_bytes(content)


def main():
    scripts = [path.read_bytes() for path in sorted(SCRIPTS.glob("*.rgs"))]
    for content in scripts + SCRIPT_SEEDS:
        write("script_item_fuzz", content)
        # tokens_fuzz: an even first byte reads the rest one unit per byte, an
        # odd one as UTF-16LE.
        write("tokens_fuzz", b"\x00" + content)
        write("tokens_fuzz", b"\x01" + content.decode("utf-8", "replace").encode("utf-16-le"))
    write("tokens_fuzz", b"\x01" + "'\U0001F9F5''x' a\ud800 %%".encode("utf-16-le", "surrogatepass"))
    for content in STORE_SEEDS:
        write("store_file_fuzz", content)
        write("store_file_fuzz", content.replace(b"\n", b"\r\n"))
    for path in sorted((ROOT / "store_samples").glob("*.reg")):
        write("store_file_fuzz", path.read_bytes())
    write("tokens_fuzz", b"\x00" + b"x" * 4094 + b" " + b"'" + b"y" * 4095 + b"'")


if __name__ == "__main__":
    main()
