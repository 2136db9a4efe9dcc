#!/usr/bin/env python3
"""Writes fuzz/corpus/<target>/ from the string literals of the unit tests.

The tests' case tables hold the shapes each reader meets (tool output, replies,
files, page arguments); their literals make the fuzzers' first inputs. Adjacent
literals are joined as C++ joins them. Run it again after a table grows:
  python3 fuzz/seed_from_tests.py
"""
import hashlib
import pathlib
import re

ROOT = pathlib.Path(__file__).resolve().parent.parent
SOURCES = {
    "json": ["src/common/json_test.cc"],
    "redact": ["src/diag/redact_test.cc", "src/diag/activity_log_test.cc"],
    "prefs_file": ["src/main/prefs_test.cc"],
    "ipc_args": ["src/main/ipc_args_test.cc", "src/main/open_url_test.cc", "src/main/origin_test.cc",
                 "src/main/theme_test.cc", "src/lan/wol_packet_test.cc"],
    "arp": ["src/lan/arp_table_test.cc"],
    "ping": ["src/lan/ping_output_test.cc", "src/lan/tool_text_test.cc"],
    "network_tools": ["src/lan/network_info_test.cc"],
    "device_lists": ["src/lan/device_lists_test.cc"],
    "stand_ins": ["src/lan/stand_in_output_test.cc", "src/platform/system_tools_test.cc",
                  "src/platform/device_lists_test.cc"],
    "ssdp_upnp": ["src/lan/ssdp_messages_test.cc"],
    "netbios": ["src/lan/netbios_messages_test.cc"],
    "dns": ["src/lan/dns_ptr_test.cc"],
    "web_probe": ["src/lan/web_probe_messages_test.cc"],
    "grant": ["config/grant_test.cc", "config/url_pattern_test.cc", "config/navigation_limits_test.cc"],
    "own_origin": ["config/own_origin_test.cc"],
    "bridge_message": ["src/framework/bridge_test.cc"],
    "relay_messages": ["src/relay/relay_protocol_test.cc", "src/relay/relay_loop_test.cc",
                       "src/relay/relay_actions_test.cc"],
    "relay_config": ["src/relay/relay_config_test.cc"],
    "update_manifest": ["src/main/update_manifest_test.cc", "src/main/updater_test.cc"],
    "update_signature": ["src/main/update_manifest_test.cc", "config/updater_key_test.cc"],
}
MAX_SEEDS = 32
MAX_BYTES = 4096

LITERAL = re.compile(r'R"([^(\s]*)\((.*?)\)\1"|"((?:[^"\\\n]|\\.)*)"', re.S)
ESCAPE = re.compile(r'\\(x[0-9A-Fa-f]+|u[0-9A-Fa-f]{4}|U[0-9A-Fa-f]{8}|[0-7]{1,3}|.)', re.S)
SIMPLE = {"n": b"\n", "r": b"\r", "t": b"\t", "0": b"\0", "\\": b"\\", '"': b'"', "'": b"'", "a": b"\a",
          "b": b"\b", "f": b"\f", "v": b"\v", "?": b"?"}


def unescape(body):
    out = bytearray()
    pos = 0
    for m in ESCAPE.finditer(body):
        out += body[pos:m.start()].encode()
        e = m.group(1)
        if e[0] == "x":
            out.append(int(e[1:], 16) & 0xFF)
        elif e[0] in "uU":
            out += chr(int(e[1:], 16)).encode("utf-8", "surrogatepass")
        elif e[0] in "01234567" and e not in SIMPLE:
            out.append(int(e, 8) & 0xFF)
        else:
            out += SIMPLE.get(e, e.encode())
        pos = m.end()
    out += body[pos:].encode()
    return bytes(out)


def literals(text):
    """Each run of adjacent literals, joined."""
    runs, current, last_end = [], None, None
    for m in LITERAL.finditer(text):
        value = m.group(2).encode() if m.group(2) is not None else unescape(m.group(3))
        if current is not None and text[last_end:m.start()].strip() == "":
            current += value
        else:
            if current is not None:
                runs.append(current)
            current = value
        last_end = m.end()
    if current is not None:
        runs.append(current)
    return runs


def main():
    for target, files in SOURCES.items():
        seeds = []
        for f in files:
            path = ROOT / f
            if path.exists():
                seeds += [s for s in literals(path.read_text(errors="replace")) if 0 < len(s) <= MAX_BYTES]
        # Longest first: they carry the most structure.
        unique = sorted(set(seeds), key=lambda s: (-len(s), s))[:MAX_SEEDS]
        out = ROOT / "fuzz" / "corpus" / target
        out.mkdir(parents=True, exist_ok=True)
        for old in out.glob("test-*"):
            old.unlink()
        for s in unique:
            (out / ("test-" + hashlib.sha1(s).hexdigest()[:12])).write_bytes(s)
        print(f"{target}: {len(unique)} seeds")


if __name__ == "__main__":
    main()
