#!/usr/bin/python3
"""Writes Corvex0001PRT.LSF.csv beside this script: the line spread function of the Corvex
spectrometers that the "zong06" stray-light correction reads.

Run with /usr/bin/python3 (python3-numpy). The function is a model, not a measurement; see
README.md for the model and how to replace it with a measured one.

Layout (no header line, 2048 rows of 2050 numbers, comma-separated, CR LF):
- row j is sensor pixel j;
- column i (0 to 2047) is the response of pixel j to a monochromatic line centred on pixel i, in
  counts of a measurement normalised to a peak of 100000, rounded to whole counts;
- the last two columns describe the row: the pixel number j and its nominal wavelength in nm.
"""
import os

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
N = 2048
PEAK = 100000.0

pixel = np.arange(N, dtype=float)
# Nominal wavelength registration of the spectrometer (nm).
wavelength = 305.2 + 0.4025 * pixel - 1.2e-5 * pixel ** 2

line = pixel[None, :]    # reference line i along the columns of the file
sensor = pixel[:, None]  # sensor pixel j along the rows
offset = sensor - line

# In-band core: a Gaussian whose width grows from 3.6 to 4.4 pixels (FWHM) across the array.
fwhm = 3.6 + 0.8 * line / (N - 1)
core = np.exp(-0.5 * (offset / (fwhm / (2 * np.sqrt(2 * np.log(2))))) ** 2)
# Near wings from the optics' scatter, a broad halo from the grating and a flat floor.
wings = 1.0e-3 / (1.0 + (offset / 6.0) ** 2)
halo = 2.0e-5 * np.exp(-np.abs(offset) / 300.0)
# Second-order ghost: a faint copy of the line where twice its wavelength falls on the array.
ghost_pixel = np.interp(2 * wavelength, wavelength, pixel, left=np.nan, right=np.nan)
ghost = 3.0e-4 * np.exp(-0.5 * ((sensor - ghost_pixel[None, :]) / 6.0) ** 2)
ghost = np.nan_to_num(ghost)
floor = 1.0e-5

lsf = core + wings + halo + ghost + floor
counts = np.rint(lsf / lsf.max(axis=0, keepdims=True) * PEAK).astype(np.int64)

with open(os.path.join(HERE, "Corvex0001PRT.LSF.csv"), "w", newline="") as out:
    for j in range(N):
        cells = [str(v) for v in counts[j]]
        cells += [str(j), "%.3f" % wavelength[j]]
        out.write(",".join(cells) + "\r\n")
