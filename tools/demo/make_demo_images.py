"""Makes the page's two demo pictures from one rendered scene.

The scene is a coast at golden hour, rendered here in linear Rec.709 scene light
(18 % grey = 0.18). From it come three files:

- tools/demo/scene.png: the scene as the page's working space shows it, that is the
  display picture that decoding the flat still through the S-Log3 / S-Gamut3.Cine
  profile gives back (highlight roll-off, then the 1/2.4 power);
- the flat still: that scene light converted to S-Gamut3.Cine and encoded with
  S-Log3, the exact inverse of the page's decoder for this profile;
- the reference: the same scene graded with a teal-and-orange look.

Both pictures are written as 960 x 540 baseline JPEGs with three components and stored
as data URLs in lut-generator/demo-images.js. Run through make-demo-images.sh.
"""
import base64
import io
import pathlib

import numpy as np
from PIL import Image

W, H = 960, 540
ROOT = pathlib.Path(__file__).resolve().parents[2]
rng = np.random.default_rng(20240611)


# --- colour maths, mirroring the page's engine ------------------------------------

def xyz(x, y):
    return np.array([x / y, 1.0, (1 - x - y) / y])


def to_xyz(prim, white):
    t = np.stack([xyz(*p) for p in prim], axis=1)
    s = np.linalg.solve(t, xyz(*white))
    return t * s


D65 = (0.3127, 0.3290)
REC709 = [(0.64, 0.33), (0.30, 0.60), (0.15, 0.06)]
SGAMUT3CINE = [(0.766, 0.275), (0.225, 0.800), (0.089, -0.087)]
XYZ_709 = np.linalg.inv(to_xyz(REC709, D65))
SG3C_TO_709 = XYZ_709 @ to_xyz(SGAMUT3CINE, D65)
FROM_709_TO_SG3C = np.linalg.inv(SG3C_TO_709)


def tone(x):
    """The engine's highlight roll-off: extended Reinhard, white 8 after a gain of 1.25."""
    x = np.maximum(0.0, x) * 1.25
    return x * (1 + x / 64) / (1 + x)


def tone_inverse(y):
    """Scene light whose roll-off gives display light y (0..1); y = 1 gives 6.4."""
    y = np.clip(y, 0.0, 1.0)
    x = 32 * (-(1 - y) + np.sqrt((1 - y) ** 2 + y / 16))
    return x / 1.25


SLOG3_CUT = 171.2102946929


def slog3_encode(v):
    """Scene light to S-Log3 code value (0..1), inverse of the page's decoder."""
    log_part = (420 + 261.5 * np.log10(np.maximum(v + 0.01, 1e-9) / 0.19)) / 1023
    lin_part = (95 + v * (SLOG3_CUT - 95) / 0.01125) / 1023
    return np.where(v >= 0.01125, log_part, lin_part)


def slog3_decode(x):
    return np.where(x >= SLOG3_CUT / 1023,
                    10 ** ((x * 1023 - 420) / 261.5) * 0.19 - 0.01,
                    (x * 1023 - 95) * 0.01125 / (SLOG3_CUT - 95))


def display_from_still(codes):
    """The page's decoding of the profile sg3c, for checking the written still."""
    lin = slog3_decode(codes) @ SG3C_TO_709.T
    pos = np.minimum(1.0, tone(lin)) ** (1 / 2.4)
    neg = -np.minimum(1.0, np.maximum(-lin, 0) * 1.25) ** (1 / 2.4)
    return np.where(lin >= 0, pos, neg)


# --- the scene ---------------------------------------------------------------------

def smooth_noise(cells_x, cells_y, octaves=5, persistence=0.5):
    """Fractal value noise over the picture, roughly in -1..1."""
    total = np.zeros((H, W))
    amp, norm = 1.0, 0.0
    for o in range(octaves):
        gx, gy = cells_x * 2 ** o + 2, cells_y * 2 ** o + 2
        grid = rng.standard_normal((gy, gx)).astype(np.float32)
        layer = np.asarray(Image.fromarray(grid, 'F').resize((W, H), Image.BICUBIC))
        total += amp * layer
        norm += amp
        amp *= persistence
    return total / norm


def ridge(cells, octaves=6):
    """A 1-D fractal profile across the width, roughly in -1..1."""
    total = np.zeros(W)
    amp, norm = 1.0, 0.0
    for o in range(octaves):
        n = cells * 2 ** o + 2
        pts = rng.standard_normal(n)
        total += amp * np.interp(np.linspace(0, n - 1, W), np.arange(n), pts)
        norm += amp
        amp *= 0.5
    return total / norm


def mix(a, b, t):
    t = np.asarray(t)[..., None] if np.ndim(t) else t
    return a * (1 - t) + b * t


def smoothstep(e0, e1, x):
    t = np.clip((x - e0) / (e1 - e0), 0, 1)
    return t * t * (3 - 2 * t)


def render_scene():
    ys, xs = np.mgrid[0:H, 0:W].astype(np.float64)
    horizon = 292.0
    sun = np.array([655.0, 238.0])
    img = np.zeros((H, W, 3))

    # Sky: deep blue overhead, warm towards the horizon, a glow around the sun.
    t = np.clip(ys / horizon, 0, 1) ** 1.6
    zenith = np.array([0.025, 0.075, 0.30])
    low = np.array([1.05, 0.50, 0.20])
    sky = mix(zenith, low, t)
    d = np.hypot(xs - sun[0], (ys - sun[1]) * 1.3)
    glow = 2.6 * np.exp(-d / 55.0) + 0.7 * np.exp(-d / 220.0)
    sky += glow[..., None] * np.array([1.0, 0.62, 0.30])
    sky[d < 17] = np.array([30.0, 24.0, 15.0])

    # Clouds: soft bands, lit warm from below near the sun, blue-grey elsewhere.
    n = smooth_noise(5, 3, octaves=6)
    band = np.exp(-((ys - 150) / 70.0) ** 2) + 0.6 * np.exp(-((ys - 60) / 40.0) ** 2)
    cover = smoothstep(0.05, 0.45, n * 0.9 + band * 0.35 - 0.25) * (ys < horizon - 8)
    lit = np.exp(-np.hypot(xs - sun[0], ys - sun[1]) / 260.0)
    cloud = mix(np.array([0.16, 0.15, 0.20]), np.array([1.6, 0.75, 0.38]), lit * 0.9)
    cloud *= (0.8 + 0.4 * smooth_noise(24, 14, octaves=3))[..., None]
    sky = mix(sky, cloud, cover * 0.85)
    img[:] = sky

    # Hills: a far, hazy ridge and a nearer, darker one on the left.
    far = horizon - 38 - 30 * ridge(4) - 18 * np.clip((300 - np.arange(W)) / 300, 0, 1)
    near = horizon - 10 - 70 * np.clip((420 - np.arange(W)) / 420, 0, 1) ** 1.4 \
        - 12 * ridge(7)
    haze = mix(np.array([0.10, 0.10, 0.16]), np.array([0.55, 0.40, 0.33]), 0.45)
    tex = 0.85 + 0.3 * smooth_noise(40, 20, octaves=4)
    far_mask = (ys >= far[None, :]) & (ys < horizon)
    img[far_mask] = (haze * tex[..., None])[far_mask]
    near_col = np.array([0.035, 0.05, 0.045]) * (1 + 0.6 * smooth_noise(60, 30, 4))[..., None]
    near_mask = (ys >= near[None, :]) & (ys < horizon + 4)
    img[near_mask] = near_col[near_mask]

    # Sea: the sky mirrored and darkened, waves, and the sun's glitter path.
    sea_top, shore = horizon, 405.0
    sea = (ys >= sea_top) & (ys < shore)
    mirror_y = np.clip(2 * horizon - ys, 0, horizon - 1).astype(int)
    waves = smooth_noise(90, 60, octaves=3)
    reflected = sky[mirror_y, xs.astype(int)] * 0.3
    reflected = mix(reflected, np.array([0.012, 0.04, 0.075]), 0.55 + 0.2 * waves)
    depth = (ys - sea_top) / (shore - sea_top)
    path = np.exp(-((xs - sun[0]) / (18 + 160 * depth)) ** 2)
    sparkle = np.clip(smooth_noise(160, 120, octaves=2) * 3 - 1.2, 0, None)
    reflected += (path * (0.5 + 9 * sparkle))[..., None] * np.array([1.0, 0.66, 0.33])
    img[sea] = reflected[sea]

    # Beach: wet sand along the water, dry sand in front, both catching warm light.
    sand = (ys >= shore)
    grain = 0.9 + 0.2 * smooth_noise(200, 110, octaves=3)
    ripples = 0.06 * np.sin(ys * 0.9 + 6 * smooth_noise(8, 4, 3))
    wet = smoothstep(shore + 35, shore, ys)
    dry = np.array([0.40, 0.22, 0.10]) * (1 + 0.35 * smoothstep(shore, H, ys))[..., None]
    wet_col = np.array([0.16, 0.12, 0.10]) + 0.25 * path[..., None] * np.array([1.0, 0.6, 0.3])
    beach = mix(dry, wet_col, wet) * (grain + ripples)[..., None]
    img[sand] = beach[sand]

    # Rocks on the right, warm rim light on their sun side.
    for cx, cy, rx, ry in ((820, 470, 95, 48), (905, 440, 60, 30), (740, 492, 40, 20)):
        r = np.hypot((xs - cx) / rx, (ys - cy) / ry)
        r_edge = r + 0.08 * smooth_noise(30, 20, 3)
        rock = (r_edge < 1) & (ys < cy + ry * 0.55)
        rim = smoothstep(0.55, 1.0, r_edge) * smoothstep(0.0, -0.9, (ys - cy) / ry)
        col = np.array([0.05, 0.045, 0.045]) * grain[..., None] \
            + rim[..., None] * np.array([0.55, 0.30, 0.14])
        img[rock] = col[rock]

    # A figure on the beach: warm skin in the low sun, dark clothes.
    fx, fy = 385.0, 455.0
    head = np.hypot((xs - fx) / 9.5, (ys - (fy - 88)) / 12) < 1
    body = (np.abs(xs - fx) < 17 - 0.04 * (ys - fy + 70)) & (ys > fy - 75) & (ys < fy - 20)
    legs = (np.abs(np.abs(xs - fx) - 7) < 5) & (ys >= fy - 20) & (ys < fy + 18)
    arm_l = (np.abs(xs - (fx - 20 + 0.12 * (ys - fy))) < 4) & (ys > fy - 70) & (ys < fy - 28)
    arm_r = (np.abs(xs - (fx + 20 - 0.12 * (ys - fy))) < 4) & (ys > fy - 70) & (ys < fy - 28)
    light = smoothstep(fx - 10, fx + 12, xs)
    skin = mix(np.array([0.10, 0.055, 0.035]), np.array([0.62, 0.33, 0.19]), light)
    img[head | arm_l | arm_r] = skin[head | arm_l | arm_r]
    shirt = mix(np.array([0.03, 0.045, 0.07]), np.array([0.12, 0.16, 0.24]), light)
    img[body] = shirt[body]
    trousers = mix(np.array([0.02, 0.02, 0.025]), np.array([0.09, 0.08, 0.07]), light)
    img[legs] = trousers[legs]
    shadow = (np.abs((ys - fy - 22) / 6) + np.abs((xs - fx + 70) / 80) < 1)
    img[shadow] *= 0.45

    # A gentle lens fall-off and a little sensor noise.
    vig = 1 - 0.22 * (((xs - W / 2) / (W / 2)) ** 2 + ((ys - H / 2) / (H / 2)) ** 2)
    img *= vig[..., None]
    img *= 1 + 0.015 * rng.standard_normal((H, W, 1))
    return np.maximum(img, 0.0)


# --- the look of the reference -----------------------------------------------------

def teal_orange(d):
    """Grades a display picture (0..1): cool shadows and blues to teal, warm tones to orange."""
    luma = d @ np.array([0.2126, 0.7152, 0.0722])
    contrast = smoothstep(0.0, 1.0, luma) * 0.55 + luma * 0.45
    d = d * (contrast / np.maximum(luma, 1e-4))[..., None]
    warmth = np.clip((d[..., 0] - d[..., 2]) * 2.5, -1, 1)
    cool = np.clip(-warmth, 0, 1)
    warm = np.clip(warmth, 0, 1)
    # Blues lean towards cyan, warm colours towards a saturated orange.
    d[..., 1] += 0.6 * cool * (d[..., 2] - d[..., 1])
    d[..., 0] -= 0.4 * cool * d[..., 0]
    d[..., 0] += 0.08 * warm * (1 - d[..., 0])
    d[..., 2] -= 0.18 * warm * d[..., 2]
    # Split toning by lightness: teal below, orange above.
    lum = d @ np.array([0.2126, 0.7152, 0.0722])
    sh = (1 - smoothstep(0.0, 0.5, lum))[..., None]
    hi = smoothstep(0.45, 1.0, lum)[..., None]
    d = d + sh * np.array([-0.06, 0.035, 0.05]) + hi * np.array([0.05, 0.012, -0.05])
    return np.clip(d, 0, 1)


# --- files ---------------------------------------------------------------------------

def to8(a):
    return np.clip(np.floor(a * 255 + 0.5), 0, 255).astype(np.uint8)


def jpeg_bytes(rgb8):
    buf = io.BytesIO()
    Image.fromarray(rgb8, 'RGB').save(buf, 'JPEG', quality=95, subsampling=0,
                                      progressive=False, optimize=True)
    return buf.getvalue()


def main():
    scene = render_scene()
    display = np.minimum(1.0, tone(scene)) ** (1 / 2.4)
    scene8 = to8(display)
    Image.fromarray(scene8, 'RGB').save(ROOT / 'tools/demo/scene.png', optimize=True)

    # The still encodes the light that the stored scene picture stands for, so that its
    # decoding is compared with exactly that picture.
    light = tone_inverse((scene8 / 255.0) ** 2.4)
    still8 = to8(slog3_encode(light @ FROM_709_TO_SG3C.T))
    still_jpeg = jpeg_bytes(still8)
    ref_jpeg = jpeg_bytes(to8(teal_orange(scene8 / 255.0)))

    decoded = np.asarray(Image.open(io.BytesIO(still_jpeg)).convert('RGB')) / 255.0
    err = np.abs(to8(display_from_still(decoded)).astype(int) - scene8)
    print(f'still decoded against the scene: mean {err.mean():.2f}, '
          f'99th percentile {np.percentile(err, 99):.0f}, max {err.max()} code values')

    def url(b):
        return 'data:image/jpeg;base64,' + base64.b64encode(b).decode('ascii')

    (ROOT / 'lut-generator/demo-images.js').write_text(
        '// The demo pictures: a teal-and-orange graded reference and the flat S-Log3 /\n'
        '// S-Gamut3.Cine still of the same scene. Made by tools/demo/make-demo-images.sh.\n'
        f"export const DEMO_REF = '{url(ref_jpeg)}';\n"
        f"export const DEMO_SRC = '{url(still_jpeg)}';\n")
    print(f'reference {len(ref_jpeg)} bytes, still {len(still_jpeg)} bytes')


if __name__ == '__main__':
    main()
