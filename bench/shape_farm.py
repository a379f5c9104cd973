#!/usr/bin/env python3
"""A loopback server of the stream shapes real lists carry beyond plain TS and HLS, for the
stream check's benchmark: DASH (static, and dynamic with a timeline), M2TS, TS after other bytes,
an HLS playlist sent gzip-compressed, HLS whose segments need the cookie the playlist set, a
programme whose middle segment is gone, an MP4 whose index comes last (Range honoured), and
shapes that do not play (DASH whose segments are gone, an ftyp alone, a provider's placeholder).

    shape_farm.py --links 200 --dir DIR [--port 0]

makes the media with ffmpeg in DIR, writes DIR/shapes.m3u (the links, each shape in turn) and
DIR/shapes.key (link TAB expected verdict), prints the port, and serves until killed. Then

    shape_farm.py --score DIR/shapes.key VERDICTS.tsv

counts the verdicts (verify_bench's link TAB verdict lines) that match. Standard library only.
"""
import argparse
import gzip
import http.server
import os
import subprocess
import sys
import threading

SHAPES = [
    ("dash/static.mpd", "Working"),
    ("dash/dynamic.mpd", "Working"),
    ("m2ts/clip.m2ts", "Working"),
    ("prefix/clip.ts", "Working"),
    ("gz/list.m3u8", "Working"),
    ("cookie/list.m3u8", "Working"),
    ("hole/list.m3u8", "Working"),
    ("moov/last.mp4", "Working"),
    ("dash/gone.mpd", "Dead"),
    ("ftyp/only.mp4", "Dead"),
    ("placeholder/black.ts", "Dead"),
]


def ffmpeg(folder, *arguments):
    subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-y", *arguments], cwd=folder, check=True)


def make_media(folder):
    source = ["-f", "lavfi", "-i", "testsrc2=size=640x360:rate=25:duration=4"]
    ffmpeg(folder, *source, "-c:v", "libx264", "-preset", "veryfast", "-g", "25", "-f", "mpegts", "clip.ts")
    ffmpeg(folder, *source, "-c:v", "libx264", "-preset", "veryfast", "-f", "mpegts", "-mpegts_m2ts_mode", "1",
           "clip.m2ts")
    ffmpeg(folder, *source, "-c:v", "mpeg4", "-q:v", "2", "last.mp4")  # its moov after its mdat
    ffmpeg(folder, *source, "-c:v", "libx264", "-preset", "veryfast", "-g", "25", "-f", "dash", "-seg_duration", "1",
           "-use_template", "1", "-use_timeline", "1", "static.mpd")
    ffmpeg(folder, *source, "-c:v", "libx264", "-preset", "veryfast", "-g", "25", "-f", "hls", "-hls_time", "1",
           "-hls_list_size", "0", "-hls_segment_filename", "seg%d.ts", "hls.m3u8")


def read(folder, name):
    with open(os.path.join(folder, name), "rb") as file:
        return file.read()


class Handler(http.server.BaseHTTPRequestHandler):
    folder = ""
    protocol_version = "HTTP/1.1"

    def log_message(self, *arguments):
        pass

    def send(self, status, body=b"", headers=()):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Connection", "close")
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def send_file(self, body, kind):
        asked = self.headers.get("Range", "")
        if asked.startswith("bytes="):
            first, _, last = asked[6:].partition("-")
            first = int(first or 0)
            last = min(len(body) - 1, int(last) if last else len(body) - 1)
            if first >= len(body):
                return self.send(416, b"", [("Content-Range", "bytes */%d" % len(body))])
            return self.send(206, body[first:last + 1],
                             [("Content-Type", kind), ("Content-Range", "bytes %d-%d/%d" % (first, last, len(body)))])
        self.send(200, body, [("Content-Type", kind)])

    def hls_list(self, prefix):
        text = read(self.folder, "hls.m3u8").decode()
        return text.replace("seg", prefix + "seg").encode()

    def do_HEAD(self):
        self.do_GET()

    def do_GET(self):
        path = self.path.split("?")[0].lstrip("/")
        folder = self.folder
        try:
            if path == "dash/static.mpd":
                return self.send(200, read(folder, "static.mpd"), [("Content-Type", "application/dash+xml")])
            if path == "dash/dynamic.mpd":
                text = read(folder, "static.mpd").decode()
                text = text.replace('type="static"', 'type="dynamic" availabilityStartTime="2026-01-01T00:00:00Z"')
                return self.send(200, text.encode(), [("Content-Type", "application/dash+xml")])
            if path == "dash/gone.mpd":
                text = read(folder, "static.mpd").decode().replace("chunk-stream", "missing-stream")
                return self.send(200, text.encode(), [("Content-Type", "application/dash+xml")])
            if path.startswith("dash/") and os.path.exists(os.path.join(folder, path[5:])):
                return self.send_file(read(folder, path[5:]), "video/mp4")
            if path == "m2ts/clip.m2ts":
                return self.send_file(read(folder, "clip.m2ts"), "video/mp2t")
            if path == "prefix/clip.ts":
                return self.send(200, b"\x00" * 1000 + read(folder, "clip.ts")[:200000], [("Content-Type", "video/mp2t")])
            if path == "placeholder/black.ts":
                return self.send(200, read(folder, "clip.ts")[:200000], [("Content-Type", "video/mp2t")])
            if path == "moov/last.mp4":
                return self.send_file(read(folder, "last.mp4"), "video/mp4")
            if path == "ftyp/only.mp4":
                return self.send(200, read(folder, "last.mp4")[:32], [("Content-Type", "video/mp4")])
            if path == "gz/list.m3u8":
                body = self.hls_list("/hls/")
                if "gzip" in self.headers.get("Accept-Encoding", ""):
                    return self.send(200, gzip.compress(body), [("Content-Encoding", "gzip"),
                                                                ("Content-Type", "application/vnd.apple.mpegurl")])
                return self.send(406, b"compressed only")
            if path == "cookie/list.m3u8":
                return self.send(200, self.hls_list("/cookie/"), [("Set-Cookie", "token=ok; Path=/cookie")])
            if path.startswith("cookie/seg"):
                if "token=ok" not in self.headers.get("Cookie", ""):
                    return self.send(403, b"no token")
                return self.send_file(read(folder, path[7:]), "video/mp2t")
            if path == "hole/list.m3u8":
                return self.send(200, self.hls_list("/hole/"))
            if path.startswith("hole/seg"):
                count = read(folder, "hls.m3u8").decode().count("#EXTINF")
                if path == "hole/seg%d.ts" % (count // 2):
                    return self.send(404, b"gone")
                return self.send_file(read(folder, path[5:]), "video/mp2t")
            if path.startswith("hls/seg"):
                return self.send_file(read(folder, path[4:]), "video/mp2t")
        except (OSError, BrokenPipeError):
            return None
        self.send(404, b"not here")


def score(key_path, verdicts_path):
    key = dict(line.rstrip("\n").split("\t")[:2] for line in open(key_path) if "\t" in line)
    got = dict(line.rstrip("\n").split("\t")[:2] for line in open(verdicts_path) if "\t" in line)
    right = sum(1 for link, verdict in key.items() if got.get(link) == verdict)
    for link, verdict in key.items():
        if got.get(link) != verdict:
            print("wrong: %s: %s, expected %s" % (link, got.get(link), verdict), file=sys.stderr)
    print("%d of %d verdicts right" % (right, len(key)))
    return 0 if right == len(key) else 1


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--links", type=int, default=200)
    parser.add_argument("--dir")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--score", nargs=2, metavar=("KEY", "VERDICTS"))
    arguments = parser.parse_args()
    if arguments.score:
        return score(*arguments.score)
    folder = os.path.abspath(arguments.dir)
    os.makedirs(folder, exist_ok=True)
    make_media(folder)
    Handler.folder = folder
    server = http.server.ThreadingHTTPServer(("127.0.0.1", arguments.port), Handler)
    port = server.server_address[1]
    with open(os.path.join(folder, "shapes.m3u"), "w") as playlist, open(os.path.join(folder, "shapes.key"), "w") as key:
        playlist.write("#EXTM3U\n")
        for i in range(arguments.links):
            shape, verdict = SHAPES[i % len(SHAPES)]
            link = "http://127.0.0.1:%d/%s?n=%d" % (port, shape, i)
            playlist.write("#EXTINF:-1,Shape %d\n%s\n" % (i, link))
            key.write("%s\t%s\n" % (link, verdict))
    print(port, flush=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    threading.Event().wait()


if __name__ == "__main__":
    sys.exit(main())
