#!/usr/bin/env python3
"""Draws the Lumenwick logo and its eight animation frames (page icon and tray).

The outputs are committed; run this again only when the artwork changes.
Needs ImageMagick's `convert` (apt-get install imagemagick).
"""
import math
import pathlib
import subprocess
import tempfile

ROOT = pathlib.Path(__file__).resolve().parents[2]


def mix(a: str, b: str, t: float) -> str:
    # The renderer ignores opacity: blend the glow into the background by hand.
    ca = [int(a[i:i + 2], 16) for i in (1, 3, 5)]
    cb = [int(b[i:i + 2], 16) for i in (1, 3, 5)]
    return "#" + "".join(f"{round(x + (y - x) * t):02x}" for x, y in zip(ca, cb))


def flame(tip_x: float, tip_y: float, width: float, base_y: float, colour: str) -> str:
    return (f'<path d="M{tip_x:.1f} {tip_y:.1f} C {32 + width:.1f} {(tip_y + base_y) / 2:.1f}, {32 + width:.1f} {base_y - 4:.1f}, 32 {base_y:.1f} '
            f'C {32 - width:.1f} {base_y - 4:.1f}, {32 - width:.1f} {(tip_y + base_y) / 2:.1f}, {tip_x:.1f} {tip_y:.1f} Z" fill="{colour}" stroke="none"/>')


def logo_svg(phase: float | None) -> str:
    # phase None: the still logo; otherwise 0..1 around the flicker cycle.
    flicker = 0.0 if phase is None else math.sin(phase * 2 * math.pi)
    sway = 0.0 if phase is None else math.sin(phase * 4 * math.pi) * 2.5
    glow = 0.18 + 0.10 * (flicker + 1) / 2
    h = 30 + 4 * flicker
    tip_x = 32 + sway
    return f"""<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64" viewBox="0 0 64 64">
  <rect x="2" y="2" width="60" height="60" rx="14" fill="#26213d" stroke="none"/>
  <circle cx="32" cy="32" r="24" fill="{mix("#26213d", "#ffcf66", glow)}" stroke="none"/>
  <circle cx="32" cy="34" r="16" fill="{mix("#26213d", "#ffcf66", glow * 1.8)}" stroke="none"/>
  {flame(tip_x, 46 - h, 11, 48, "#ff7a1a")}
  {flame(32 + sway * 0.7, 50 - h * 0.8, 7, 47, "#ffc83d")}
  {flame(32 + sway * 0.4, 50 - h * 0.45, 3.5, 46, "#fff3c4")}
  <rect x="30.5" y="46" width="3" height="9" rx="1.5" fill="#b9b3d6" stroke="none"/>
</svg>
"""


def render(svg: str, size: int, out: pathlib.Path) -> None:
    out.parent.mkdir(parents=True, exist_ok=True)
    with tempfile.NamedTemporaryFile("w", suffix=".svg", delete=False) as f:
        f.write(svg)
    subprocess.run(["/usr/bin/convert", "-background", "none", "-density", str(72 * size / 64 * 2),
                    f.name, "-resize", f"{size}x{size}", "-strip", f"PNG32:{out}"], check=True)


def main() -> None:
    still = logo_svg(None)
    (ROOT / "client/public/icon.svg").write_text(still)
    (ROOT / "client/public/icons/icon.svg").write_text(still)
    icons = ROOT / "host/resources/icons"
    render(still, 32, icons / "32x32.png")
    render(still, 128, icons / "128x128.png")
    render(still, 256, icons / "128x128@2x.png")
    render(still, 512, icons / "icon-512.png")
    subprocess.run(["/usr/bin/convert", str(icons / "128x128@2x.png"), "-define", "icon:auto-resize=256,128,64,48,32,16",
                    str(icons / "icon.ico")], check=True)
    subprocess.run(["/usr/bin/convert", str(icons / "icon-512.png"), str(icons / "icon.icns")], check=False)
    (icons / "icon-512.png").unlink()
    for i in range(8):
        svg = logo_svg(i / 8)
        render(svg, 32, ROOT / f"client/public/favicon-frames/f{i}.png")
        render(svg, 32, icons / f"tray-frames/f{i}.png")


if __name__ == "__main__":
    main()
