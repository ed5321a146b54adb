#!/usr/bin/env python3
"""Runs the online load bench (online_load) against brokers it starts on free loopback ports:
one Mosquitto with the project's configuration, one NATS node, the three-node NATS cluster.

    online_load_run.py --load BIN smoke [--keep-file F] BROKER
        50 games of 20 moves through a fresh BROKER (mosquitto, nats1, cluster); fails unless
        every game ends with both sides agreeing.
    online_load_run.py --load BIN figures [--games 100,1000] [--brokers mosquitto,nats1,cluster]
                       [--failover-qos 0,1] [--append] [--out docs/online-load]
        every broker with each number of games, then a node of the cluster killed under load;
        writes OUT.json, OUT.md (the table) and OUT.svg (the plot). cluster-sub1 (nats1-sub1) is
        the cluster (one node) with the records subscribed at QoS 1 instead of the games' QoS 0.

Each broker is fresh for each run (the kept games of --keep-file reuse their topics) and is
stopped by its process id; every run is bounded in games, moves and time.
"""

import argparse
import json
import math
import os
import re
import resource
import signal
import socket
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(SOURCE, "tests", "e2e"))
from cluster_test import Cluster, free_run, HOST  # noqa: E402
SERVE_CLUSTER = os.path.join(SOURCE, "server", "nats", "serve-cluster")
MOSQUITTO_CONF = os.path.join(SOURCE, "server", "mosquitto.conf")
START_LIMIT = 60.0
# A node of a cluster writes out its replicated records as it stops: some seconds under load.
STOP_LIMIT = 60.0
# Descriptors a bench process keeps for itself besides its clients' (files, /proc, poll).
DESCRIPTORS_SPARE = 64
BROKERS = ("mosquitto", "nats1", "cluster")
# The rows of the figures: a broker, and how the games subscribe (the games: QoS 0).
KINDS = {"mosquitto": ("mosquitto", 0), "nats1": ("nats1", 0), "cluster": ("cluster", 0),
         "nats1-sub1": ("nats1", 1), "cluster-sub1": ("cluster", 1)}
LABELS = {"mosquitto": "Mosquitto", "nats1": "one NATS node", "cluster": "NATS cluster (3 nodes)",
          "nats1-sub1": "one NATS node, QoS 1 subscriptions",
          "cluster-sub1": "NATS cluster, QoS 1 subscriptions"}


class Broker:
    """A fresh broker of the kind: its addresses and the process ids of its nodes."""

    def __init__(self, kind, folder):
        self.kind = kind
        if kind != "mosquitto":
            self.cluster = Cluster(SERVE_CLUSTER, folder, 1 if kind == "nats1" else 3,
                                   START_LIMIT)
            self.servers = self.cluster.servers
            self.pids = self.cluster.pids()
            return
        self.out = open(os.path.join(folder, kind + ".out"), "w+")
        port = free_run(1)
        conf = os.path.join(folder, "mosquitto.conf")
        with open(MOSQUITTO_CONF) as settings, open(conf, "w") as f:
            f.write(settings.read())
            f.write(f"\nlistener {port} {HOST}\npersistence_location {folder}/\n")
        self.process = subprocess.Popen(["mosquitto", "-c", conf], stdout=self.out,
                                        stderr=subprocess.STDOUT)
        self.servers = f"mqtt://{HOST}:{port}"
        self.pids = [self.process.pid]
        deadline = time.monotonic() + START_LIMIT
        while True:
            try:
                socket.create_connection((HOST, port), timeout=1).close()
                return
            except OSError:
                if self.process.poll() is not None or time.monotonic() > deadline:
                    raise RuntimeError("mosquitto did not start")
                time.sleep(0.1)

    def stop(self):
        """Stops the broker; a node still running after STOP_LIMIT is killed by its process id."""
        if self.kind != "mosquitto":
            self.cluster.stop(STOP_LIMIT)
            return
        self.process.send_signal(signal.SIGTERM)
        try:
            self.process.wait(timeout=STOP_LIMIT)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


def parts_for(games):
    """How many processes play the games: libmosquitto holds three descriptors a client, two
    clients a game, and a process may open only so many descriptors."""
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    if soft < hard:
        resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
    per_process = (resource.getrlimit(resource.RLIMIT_NOFILE)[0] - DESCRIPTORS_SPARE) // 6
    return max(1, -(-games // per_process))


def run_load(load, broker, games, moves, pace_ms, time_limit, keep_file, extra=()):
    """One run of the bench (in parts when one process cannot hold every connection); its result
    fields."""
    command = [load, "--games", str(games), "--moves", str(moves), "--pace-ms", str(pace_ms),
               "--time-limit", str(time_limit), "--servers", broker.servers,
               "--keep-file", keep_file] + [a for pid in broker.pids for a in
                                            ("--broker-pid", str(pid))] + list(extra)
    parts = parts_for(games)
    with tempfile.TemporaryDirectory(prefix="mancala-latencies-") as folder:
        runs = []
        for part in range(parts):
            latencies = os.path.join(folder, f"part{part}.txt")
            one = command + ["--latencies", latencies]
            if parts > 1:
                one += ["--part", f"{part}/{parts}"]
            print("$ " + " ".join(one), flush=True)
            runs.append((subprocess.Popen(one, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                          text=True), latencies))
        results = []
        for process, latencies in runs:
            out, err = process.communicate(timeout=time_limit + 3600)
            print(out + err[-2000:], flush=True)
            match = re.search(r"^result (.*)$", out, re.M)
            if not match:
                raise RuntimeError("the bench gave no result")
            fields = {k: float(v) for k, v in (kv.split("=") for kv in match.group(1).split())}
            with open(latencies) as f:
                results.append((fields, [float(line) for line in f]))
    return merged(results)


def merged(results):
    """The fields of one run from its parts' fields and latencies."""
    if len(results) == 1:
        return results[0][0]
    parts = [fields for fields, _ in results]
    latencies = sorted(ms for _, values in results for ms in values)
    total = {k: sum(p[k] for p in parts) for k in
             ("games", "moves", "failed", "diverged", "lost", "bench_cpu_s")}
    longest = {k: max(p[k] for p in parts) for k in
               ("rss_peak_kb", "broker_cpu_s", "play_s", "recovered_s", "derive_s")}
    fields = {**total, **longest, "rss_idle_kb": min(p["rss_idle_kb"] for p in parts),
              "parts": len(parts)}
    fields["moves_per_s"] = fields["moves"] / fields["play_s"] if fields["play_s"] else 0
    at = lambda share: latencies[int(share * (len(latencies) - 1) + 0.5)]
    fields["median_ms"] = at(0.5) if latencies else 0
    fields["p99_ms"] = at(0.99) if latencies else 0
    fields["max_ms"] = latencies[-1] if latencies else 0
    print("merged " + " ".join(f"{k}={v:.2f}" for k, v in fields.items()), flush=True)
    return fields


def smoke(args):
    with tempfile.TemporaryDirectory(prefix="mancala-load-") as folder:
        broker = Broker(args.broker, folder)
        try:
            fields = run_load(args.load, broker, 50, 20, 50, 100,
                                 args.keep_file or os.path.join(folder, "keep.txt"))
        finally:
            broker.stop()
    assert fields["failed"] == 0 and fields["diverged"] == 0 and fields["lost"] == 0, fields
    assert fields["moves"] >= 50 * 10, fields
    print(f"smoke {args.broker}: passed")


def figures(args):
    keep = os.path.abspath(args.keep_file)
    rows, failover = [], []
    if args.append:
        with open(args.out + ".json") as f:
            saved = json.load(f)
        rows, failover = saved["rows"], saved["failover"] or []
    for games in [int(g) for g in args.games.split(",") if g]:
        for kind in args.brokers.split(","):
            broker_kind, qos = KINDS[kind]
            with tempfile.TemporaryDirectory(prefix="mancala-load-") as folder:
                broker = Broker(broker_kind, folder)
                try:
                    fields = run_load(args.load, broker, games, args.moves, args.pace_ms,
                                         args.time_limit, keep, ("--subscribe-qos", str(qos)))
                finally:
                    broker.stop()
            fields["broker"] = kind
            rows.append(fields)
            save(args.out, rows, failover)
    for qos in [int(q) for q in args.failover_qos.split(",") if q]:
        with tempfile.TemporaryDirectory(prefix="mancala-load-") as folder:
            broker = Broker("cluster", folder)
            try:
                # The node leading the retained records: its death costs the others an election.
                lost = broker.cluster.leader("$MQTT_rmsgs")
                fields = run_load(
                    args.load, broker, args.failover_games, 60, 500, 180, keep,
                    ("--kill-pid", str(broker.cluster.nodes[lost][0]), "--kill-after-ms", "5000",
                     "--subscribe-qos", str(qos)))
            finally:
                broker.stop()
        fields["subscribe_qos"] = qos
        failover.append(fields)
        save(args.out, rows, failover)


def save(out, rows, failover):
    with open(out + ".json", "w") as f:
        json.dump({"rows": rows, "failover": failover}, f, indent=1)
    write_table(out, rows, failover)
    write_plot(out, rows)


def write_table(out, rows, failover):
    lines = ["| games | broker | moves/s | latency median (ms) | p99 (ms) | broker memory (MB) |"
             " memory a game (KB) | broker CPU (% of a core) | bench CPU (% of a core) | failed |"
             " diverged |",
             "|---:|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|"]
    for r in rows:
        cpu = 100 * r["broker_cpu_s"] / r["play_s"] if r["play_s"] else 0
        per_game = (r["rss_peak_kb"] - r["rss_idle_kb"]) / r["games"]
        bench = (f"{100 * r['bench_cpu_s'] / r['play_s']:.0f}"
                 if "bench_cpu_s" in r and r["play_s"] else "-")
        if r["moves"] == 0:
            # Not every game had both seats paired within the time limit: no move was made.
            rate, median, p99 = "not all paired", "-", "-"
        else:
            rate, median, p99 = (f"{r['moves_per_s']:.0f}", f"{r['median_ms']:.1f}",
                                 f"{r['p99_ms']:.0f}")
        lines.append(f"| {int(r['games'])} | {LABELS[r['broker']]} | {rate} | {median} | {p99} | "
                     f"{r['rss_peak_kb'] / 1024:.0f} | {per_game:.0f} | {cpu:.0f} | {bench} | "
                     f"{int(r['failed'])} | {int(r['diverged'])} |")
    if failover:
        lines += ["", "| node killed under load, subscriptions at QoS | games in flight |"
                  " all games moving again after (s) | moves not yet taken at the time limit |"
                  " failed | diverged |",
                  "|---:|---:|---:|---:|---:|---:|"]
        for r in failover:
            recovered = "never" if r["recovered_s"] < 0 else f"{r['recovered_s']:.1f}"
            lines.append(f"| {r['subscribe_qos']} | {int(r['games'])} | {recovered} | "
                         f"{int(r['lost'])} | {int(r['failed'])} | {int(r['diverged'])} |")
    with open(out + ".md", "w") as f:
        f.write("\n".join(lines) + "\n")


def write_plot(out, rows):
    """Three panels, the broker's memory, its CPU and the p99 latency against the games at once,
    one line a broker, on logarithmic scales, as SVG drawn here (no plotting library needed). An
    open circle marks a run where not every game finished within the time limit."""
    colours = {"mosquitto": "#1b7837", "nats1": "#2166ac", "cluster": "#b2182b",
               "nats1-sub1": "#92c5de", "cluster-sub1": "#e08214"}
    panels = [("broker memory (MB)", lambda r: r["rss_peak_kb"] / 1024),
              ("broker CPU (% of a core)",
               lambda r: 100 * r["broker_cpu_s"] / r["play_s"] if r["play_s"] else None),
              ("latency p99 (ms)", lambda r: r["p99_ms"] if r["moves"] else None)]
    width, height, pad = 300, 220, 50
    games = sorted({r["games"] for r in rows})
    svg = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{width * len(panels)}" '
           f'height="{height + 78}" font-family="sans-serif" font-size="11">',
           f'<rect width="{width * len(panels)}" height="{height + 78}" fill="white"/>']
    for p, (title, value) in enumerate(panels):
        x0 = p * width
        shown = [value(r) for r in rows if value(r)]
        low = math.floor(math.log10(min(shown + [1])))
        high = max(math.ceil(math.log10(max(shown + [10]))), low + 1)

        def px(g):
            if len(games) == 1:
                return x0 + width / 2
            return x0 + pad + 15 + (games.index(g) / (len(games) - 1)) * (width - pad - 45)

        def py(v):
            return 20 + (high - math.log10(v)) / (high - low) * (height - 40)

        bottom = 20 + height - 40
        svg.append(f'<text x="{x0 + width / 2}" y="14" text-anchor="middle">{title}</text>')
        svg.append(f'<line x1="{x0 + pad}" y1="{bottom}" x2="{x0 + width - 15}" y2="{bottom}" '
                   'stroke="black"/>')
        svg.append(f'<line x1="{x0 + pad}" y1="20" x2="{x0 + pad}" y2="{bottom}" stroke="black"/>')
        for power in range(low, high + 1):
            v = 10 ** power
            svg.append(f'<line x1="{x0 + pad}" y1="{py(v):.1f}" x2="{x0 + width - 15}" '
                       f'y2="{py(v):.1f}" stroke="#dddddd"/>')
            svg.append(f'<text x="{x0 + pad - 4}" y="{py(v) + 4:.1f}" text-anchor="end">'
                       f'{v:.0f}</text>')
        for g in games:
            svg.append(f'<text x="{px(g)}" y="{bottom + 14}" text-anchor="middle">{int(g)}</text>')
        svg.append(f'<text x="{x0 + width / 2}" y="{bottom + 28}" text-anchor="middle">'
                   'games at once</text>')
        for kind in KINDS:
            # A run where no move was made has no latency to show.
            points = sorted((r["games"], value(r), r["failed"] > 0) for r in rows
                            if r["broker"] == kind and value(r))
            if not points:
                continue
            path = " ".join(f"{px(g):.1f},{py(v):.1f}" for g, v, _ in points)
            svg.append(f'<polyline points="{path}" fill="none" stroke="{colours[kind]}" '
                       'stroke-width="2"/>')
            for g, v, unfinished in points:
                fill = "white" if unfinished else colours[kind]
                svg.append(f'<circle cx="{px(g):.1f}" cy="{py(v):.1f}" r="3.5" fill="{fill}" '
                           f'stroke="{colours[kind]}" stroke-width="1.5"/>')
    kinds = [k for k in KINDS if any(r["broker"] == k for r in rows)]
    for k, kind in enumerate(kinds):
        x = 20 + (k % 3) * 300
        y = height + 36 + (k // 3) * 14
        svg.append(f'<rect x="{x}" y="{y}" width="12" height="4" fill="{colours[kind]}"/>')
        svg.append(f'<text x="{x + 16}" y="{y + 6}">{LABELS[kind]}</text>')
    if any(r["failed"] > 0 for r in rows):
        y = height + 36 + ((len(kinds) + 2) // 3) * 14
        svg.append(f'<circle cx="26" cy="{y + 2}" r="3.5" fill="white" stroke="black" '
                   'stroke-width="1.5"/>')
        svg.append(f'<text x="36" y="{y + 6}">not every game finished within the time limit'
                   '</text>')
    svg.append("</svg>")
    with open(out + ".svg", "w") as f:
        f.write("\n".join(svg) + "\n")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--load", required=True, help="the online_load program")
    commands = parser.add_subparsers(dest="command", required=True)
    one = commands.add_parser("smoke")
    one.add_argument("--keep-file")
    one.add_argument("broker", choices=BROKERS)
    many = commands.add_parser("figures")
    many.add_argument("--games", default="100,1000")
    many.add_argument("--moves", type=int, default=20)
    many.add_argument("--pace-ms", type=int, default=1000)
    many.add_argument("--time-limit", type=int, default=300)
    many.add_argument("--brokers", default="mosquitto,nats1,cluster")
    many.add_argument("--failover-qos", default="0,1",
                      help="a node killed under load, the games subscribing at these QoS")
    many.add_argument("--append", action="store_true", help="add to the figures in OUT.json")
    many.add_argument("--failover-games", type=int, default=100)
    many.add_argument("--keep-file", default="online-load-keep.txt")
    many.add_argument("--out", default=os.path.join(SOURCE, "docs", "online-load-figures"))
    args = parser.parse_args()
    # Stopped from outside (a test runner's timeout): stop the brokers started here first.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    smoke(args) if args.command == "smoke" else figures(args)


if __name__ == "__main__":
    sys.exit(main())
