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
    write("tokens_fuzz", b"\x00" + b"x" * 4094 + b" " + b"'" + b"y" * 4095 + b"'")


if __name__ == "__main__":
    main()
