#!/usr/bin/python3
"""Distortion figures of a record by another road than the program's: a least-squares sine fit
in the time domain (the sine-fit method of the ADC test standards), not a spectrum.

Usage: distortion_reference.py RECORD_FILE
RECORD_FILE holds one sample per line. Prints one line: thd_db thd_n_db snr_db sfdr_db.

The offset, the fundamental and harmonics 2 to 10 (sampled as they are, so folding takes care of
itself) are fitted together by linear least squares, at the fundamental's frequency that leaves
the least residual, searched within a bin of the Hann spectrum's peak. The residual is the noise. SFDR's largest other component is the
largest fitted harmonic or the largest single bin of the residual's spectrum.
"""
import sys

import numpy as np
from scipy.optimize import minimize_scalar

HARMONICS = 10


def basis(n, cycles, harmonics):
    t = np.arange(n) * 2.0 * np.pi * cycles / n
    columns = [np.ones(n)]
    for h in range(1, harmonics + 1):
        columns += [np.cos(h * t), np.sin(h * t)]
    return np.column_stack(columns)


def fit(x, cycles, harmonics):
    a = basis(len(x), cycles, harmonics)
    coefficients, *_ = np.linalg.lstsq(a, x, rcond=None)
    return coefficients, x - a @ coefficients


def main():
    x = np.loadtxt(sys.argv[1], dtype=float)
    n = len(x)
    hann = 0.5 - 0.5 * np.cos(2.0 * np.pi * np.arange(n) / n)
    spectrum = np.abs(np.fft.rfft((x - x.mean()) * hann))
    peak = int(np.argmax(spectrum[1:])) + 1
    # Searched as the offset from the peak: the search's tolerance grows with the number sought.
    search = minimize_scalar(lambda d: np.sum(fit(x, peak + d, HARMONICS)[1] ** 2),
                             bounds=(-1.0, 1.0), method="bounded", options={"xatol": 1e-10})
    coefficients, residual = fit(x, peak + search.x, HARMONICS)
    # Power of each sine: (cos^2 + sin^2) / 2.
    powers = (coefficients[1::2] ** 2 + coefficients[2::2] ** 2) / 2.0
    fundamental, harmonics = powers[0], powers[1:]
    noise = np.mean(residual ** 2)
    residual_bins = 2.0 * np.abs(np.fft.rfft(residual)[1:]) ** 2 / n ** 2
    largest_other = max(harmonics.max(), residual_bins.max())

    def db(ratio):
        return 10.0 * np.log10(ratio)

    print(db(harmonics.sum() / fundamental), db((harmonics.sum() + noise) / fundamental),
          db(fundamental / noise), db(fundamental / largest_other))


if __name__ == "__main__":
    main()
