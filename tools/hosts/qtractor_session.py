#!/usr/bin/env python3
"""Qtractor sessions (.qts) with a CLAP plug-in, for the Qtractor trial.

    make SESSION.qts --clap FILE --state STATE.bin [--param NAME=VALUE]...
        a session of one audio track whose plug-in list holds the CLAP module's first plug-in,
        its state the bytes of STATE.bin (stored as Qtractor stores it: qCompress, then Base64
        in lines of 72), and a `params` list with the given values
    state SESSION.qts STATE.bin
        the state bytes of the session's first CLAP plug-in, unpacked again; prints the plug-in's
        `params` list (index, name, value) and its `activated` flag
"""
import argparse
import base64
import struct
import sys
import xml.etree.ElementTree as ET
import zlib


def q_compress(data: bytes) -> bytes:
    """Qt's qCompress: the uncompressed length as 4 bytes big-endian, then a zlib stream."""
    return struct.pack(">I", len(data)) + zlib.compress(data)


def q_uncompress(data: bytes) -> bytes:
    length = struct.unpack(">I", data[:4])[0]
    out = zlib.decompress(data[4:])
    if len(out) != length:
        raise ValueError("qUncompress: %d bytes, the header says %d" % (len(out), length))
    return out


def text_lines(encoded: str) -> str:
    """Base64 in lines of 72, each after a line break and seven spaces, as Qtractor writes it."""
    return "".join("\n       " + encoded[i:i + 72] for i in range(0, len(encoded), 72)) + "\n      "


SESSION = """<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE qtractorSession>
<session version="0.9.31" name="{name}">
 <properties>
  <directory>{directory}</directory>
  <description>Veltrana CLAP trial</description>
  <sample-rate>48000</sample-rate>
  <tempo>120</tempo>
  <ticks-per-beat>960</ticks-per-beat>
  <beats-per-bar>4</beats-per-bar>
  <beat-divisor>2</beat-divisor>
 </properties>
 <state>
  <loop-start>0</loop-start>
  <loop-end>0</loop-end>
  <punch-in>0</punch-in>
  <punch-out>0</punch-out>
 </state>
 <files>
  <audio-list/>
  <midi-list/>
 </files>
 <tracks>
  <track name="Veltrana" type="audio">
   <properties>
    <input-bus>Master</input-bus>
    <output-bus>Master</output-bus>
   </properties>
   <state>
    <mute>0</mute>
    <solo>0</solo>
    <record>0</record>
    <monitor>1</monitor>
    <gain>1</gain>
    <panning>0</panning>
   </state>
   <clips/>
   <plugins>
    <plugin type="CLAP">
     <filename>{clap}</filename>
     <index>0</index>
     <label>Veltrana</label>
     <preset></preset>
     <direct-access-param>-1</direct-access-param>
     <activated>1</activated>
     <configs>
      <config key="state">{state}</config>
     </configs>
     <params>
{params}     </params>
    </plugin>
   </plugins>
  </track>
 </tracks>
</session>
"""


def make(args):
    state = open(args.state, "rb").read()
    params = ""
    for index, setting in enumerate(args.param):
        name, value = setting.split("=", 1)
        params += '      <param name="%s" index="%s">%s</param>\n' % (name, args.index.get(name, index), value)
    directory = args.session.rsplit("/", 1)[0] if "/" in args.session else "."
    name = args.session.rsplit("/", 1)[-1].rsplit(".", 1)[0]
    text = SESSION.format(name=name, directory=directory, clap=args.clap, params=params,
                          state=text_lines(base64.b64encode(q_compress(state)).decode()))
    open(args.session, "w").write(text)


def first_clap_plugin(root):
    for plugin in root.iter("plugin"):
        if plugin.get("type", "").upper() == "CLAP":
            return plugin
    return None


def state(args):
    root = ET.parse(args.session).getroot()
    plugin = first_clap_plugin(root)
    if plugin is None:
        sys.exit("%s: no CLAP plug-in in the session" % args.session)
    config = [c for c in plugin.iter("config") if c.get("key") == "state"]
    if not config:
        sys.exit("%s: the CLAP plug-in has no state" % args.session)
    data = q_uncompress(base64.b64decode("".join(config[0].text.split())))
    open(args.out, "wb").write(data)
    print("state %d bytes" % len(data))
    print("activated %s" % (plugin.findtext("activated") or "?").strip())
    for param in plugin.iter("param"):
        print("param %s %s %s" % (param.get("index"), param.get("name"), (param.text or "").strip()))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    commands = parser.add_subparsers(dest="command", required=True)
    m = commands.add_parser("make")
    m.add_argument("session")
    m.add_argument("--clap", required=True)
    m.add_argument("--state", required=True)
    m.add_argument("--param", action="append", default=[], help="NAME=VALUE, in the plug-in's parameter order")
    s = commands.add_parser("state")
    s.add_argument("session")
    s.add_argument("out")
    args = parser.parse_args()
    if args.command == "make":
        # Veltrana's parameter indices by name, so a --param names its own place in the list.
        args.index = {n: i for i, n in enumerate(
            ["NumVoices", "GrainSize", "Window", "Coarse", "Fine", "Feedback", "DryWet", "Spread", "Bypass"])}
        make(args)
    else:
        state(args)


if __name__ == "__main__":
    main()
