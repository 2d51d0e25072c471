#!/usr/bin/env python3
"""Writes docs/presets.md and its pictures from nebrisk-render's output: for each factory preset
its description and settings, its glitch pattern as a grid, and a drum loop before and after,
with the measured peak and RMS levels. `make docs` runs it.
  presets_docs.py --render NEBRISK_RENDER --states STATE_FOLDER --out DOCS_FOLDER"""
import argparse
import os
import subprocess
import sys
import tempfile

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "python"))
import nebrisk_state  # noqa: E402
import nebrisk_wav  # noqa: E402

ROWS = ["STUTTER", "TAPE STOP", "CRUSH", "REVERSE", "GATE"]
ROW_COLOURS = ["#39d353", "#f0c040", "#ff6b6b", "#58a6ff", "#d070ff"]
MODES = ["HARD CLIP", "SOFT CLIP", "BITCRUSH", "FOLDBACK"]
FILTERS = ["low-pass", "high-pass", "band-pass"]
BPM = 120
SEED = 7
BACKGROUND = "#0d1117"


def read_wav(path):
    with open(path, "rb") as f:
        raw = f.read()
    try:
        channels, rate, body = nebrisk_wav.float_data(raw)
    except ValueError as error:
        sys.exit(f"{path}: {error}")
    return np.frombuffer(body, dtype="<f4").reshape(-1, channels), rate


def read_state(path):
    """The parameters (as numbers) and the pattern rows of a saved state; every row is checked."""
    with open(path, "rb") as f:
        block = f.read()
    try:
        values, rows = nebrisk_state.parse_state(block)
        for text in rows:
            nebrisk_state.row_cells(text)
        return nebrisk_state.float_values(values), rows
    except nebrisk_state.StateError as error:
        sys.exit(f"{path}: {error}")


def decibels(value):
    return 20 * np.log10(max(value, 1e-9))


def draw_grid(rows, path):
    fig, ax = plt.subplots(figsize=(4.8, 1.35), dpi=100)
    fig.patch.set_facecolor(BACKGROUND)
    ax.set_facecolor(BACKGROUND)
    for r, text in enumerate(rows):
        y = 4 - r
        for step in range(16):
            ax.add_patch(plt.Rectangle((step + 0.06, y + 0.1), 0.88, 0.8, color="#1c2430", lw=0))
        for step, n in enumerate(nebrisk_state.row_cells(text)):
            if n:
                ax.add_patch(plt.Rectangle((step + 0.06, y + 0.1), n - 0.12, 0.8, color=ROW_COLOURS[r], lw=0))
        ax.text(-0.3, y + 0.5, ROWS[r], ha="right", va="center", fontsize=6.5, color="#c9d1d9",
                family="monospace")
    for beat in range(1, 4):
        ax.axvline(beat * 4, color="#6e7681", lw=0.8)
    ax.set_xlim(-3.6, 16.05)
    ax.set_ylim(0, 5)
    ax.axis("off")
    fig.subplots_adjust(0, 0, 1, 1)
    fig.savefig(path, facecolor=BACKGROUND)
    plt.close(fig)


def envelope(mono, points):
    """Minimum and maximum of each of `points` equal slices, for a compact waveform picture."""
    usable = len(mono) // points * points
    frames = mono[:usable].reshape(points, -1)
    return frames.min(axis=1), frames.max(axis=1)


def draw_waves(before, after, rate, path):
    points = 600
    fig, axes = plt.subplots(2, 1, figsize=(7.2, 2.2), dpi=100, sharex=True)
    fig.patch.set_facecolor(BACKGROUND)
    seconds = np.linspace(0, len(before) / rate, points)
    peak = max(1.0, float(np.abs(after).max()))
    for ax, signal, colour, label in ((axes[0], before, "#8b949e", "in"), (axes[1], after, "#39d353", "out")):
        low, high = envelope(signal.mean(axis=1), points)
        ax.set_facecolor(BACKGROUND)
        ax.fill_between(seconds, low, high, color=colour, lw=0)
        ax.set_ylim(-peak, peak)
        for beat in range(int(len(before) / rate * BPM / 60) + 1):
            ax.axvline(beat * 60 / BPM, color="#30363d", lw=0.6, zorder=0)
        ax.text(0.005, 0.92, label, transform=ax.transAxes, va="top", fontsize=7, color="#c9d1d9",
                family="monospace")
        ax.set_yticks([])
        ax.tick_params(colors="#8b949e", labelsize=6)
        for spine in ax.spines.values():
            spine.set_visible(False)
    axes[1].set_xlabel("seconds (120 bpm, beats marked)", fontsize=6, color="#8b949e")
    fig.subplots_adjust(0.01, 0.17, 0.99, 0.99, hspace=0.08)
    fig.savefig(path, facecolor=BACKGROUND)
    plt.close(fig)


def settings_line(params):
    filter_type = FILTERS[int(params["filterType"])]
    parts = [f"{MODES[int(params['mode'])]} drive {params['drive']:g}",
             f"{filter_type} {params['filterCutoff']:g} Hz, resonance {params['filterReso']:g}",
             f"mix {params['mix']:g} %", f"output {params['output']:g} dB"]
    if params["glitchOn"] > 0.5:
        parts.append(f"glitch on, chaos {params['glitchChaos']:g}")
    else:
        parts.append("glitch off")
    return " · ".join(parts)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--render", required=True)
    parser.add_argument("--states", required=True)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()

    index = os.path.join(args.states, "index.tsv")
    with open(index, encoding="utf-8") as f:
        presets = [line.rstrip("\n").split("\t") for line in f if line.strip()]

    images = os.path.join(args.out, "presets")
    os.makedirs(images, exist_ok=True)
    for old in os.listdir(images):
        if old.endswith(".png"):
            os.remove(os.path.join(images, old))

    env = dict(os.environ, NEBRISK_PRESET_PATH=os.path.abspath(args.states))
    with tempfile.TemporaryDirectory() as work:
        loop = os.path.join(work, "loop.wav")
        subprocess.run([sys.executable, os.path.join(HERE, "drum_loop.py"), loop, "2"], check=True)
        before, rate = read_wav(loop)
        in_peak, in_rms = float(np.abs(before).max()), float(np.sqrt(np.mean(before ** 2)))

        sections, table = [], []
        for slug, name, description in presets:
            out = os.path.join(work, slug + ".wav")
            subprocess.run([args.render, loop, out, "--preset", slug, "--bpm", str(BPM), "--seed", str(SEED)],
                           check=True, env=env)
            after, _ = read_wav(out)
            params, rows = read_state(os.path.join(args.states, slug + ".state"))
            draw_grid(rows, os.path.join(images, slug + "-pattern.png"))
            draw_waves(before, after, rate, os.path.join(images, slug + "-audio.png"))
            peak, rms = float(np.abs(after).max()), float(np.sqrt(np.mean(after ** 2)))
            table.append(f"| [{name}](#{slug}) | {decibels(peak):+.1f} | {decibels(rms):+.1f} | "
                         f"{decibels(rms) - decibels(in_rms):+.1f} |")
            sections.append(
                f'<a id="{slug}"></a>\n### {name}\n\n{description}\n\n'
                f"`{settings_line(params)}` — `nebrisk-render in.wav out.wav --preset {slug}`\n\n"
                f"![{name}: glitch pattern](presets/{slug}-pattern.png)\n\n"
                f"![{name}: drum loop before and after](presets/{slug}-audio.png)\n")

    page = [
        "# Factory presets",
        "",
        "<!-- Written by `make docs` (tools/docs/presets_docs.py) from nebrisk-render's output; edit the",
        "     preset files in presets/ or the script, not this page. -->",
        "",
        f"Nebrisk Tessit ships {len(presets)} presets. Hosts list them in their own preset menus (the LV2",
        "bundle `NebriskTessit-presets.lv2` and the VST3 `.vstpreset` files that `make install` puts",
        "beside the plug-ins); the standalone app opens their `.state` files with *Load a saved state...*,",
        "and `nebrisk-render --list-presets` / `--preset NAME` use them by name. The steps follow the",
        "host's tempo, so every pattern works at any tempo.",
        "",
        "Each preset below shows its settings, its glitch pattern (one row per effect, 16 sixteenth-note",
        "steps, beats marked) and a two-bar drum loop (kick, snare, hats at 120 bpm, written by",
        "`tools/docs/drum_loop.py`) before and after, rendered with `--bpm 120 --seed " + str(SEED) + "`.",
        "Effects that draw random lengths or depths (STUTTER, CRUSH, GATE) sound a little different on",
        "every pass; the seed fixes them for the pictures.",
        "",
        f"Measured on that loop (input peak {decibels(in_peak):+.1f} dBFS, RMS {decibels(in_rms):+.1f} dBFS):",
        "",
        "| Preset | Peak (dBFS) | RMS (dBFS) | RMS change (dB) |",
        "|---|---:|---:|---:|",
        *table,
        "",
        "Presets live in `presets/` as one readable XML file each (name, description and the saved state);",
        "`nebrisk-presets` checks them and writes every format at build time.",
        "",
        *sections,
    ]
    with open(os.path.join(args.out, "presets.md"), "w", encoding="utf-8") as f:
        f.write("\n".join(page))
    print(f"wrote {os.path.join(args.out, 'presets.md')} and {2 * len(presets)} pictures")


if __name__ == "__main__":
    main()
