#!/usr/bin/python3
"""The response of a second-order prototype behind a zero-order hold, sampled, by scipy's own
discretisation (scipy.signal.cont2discrete, method "zoh").

Usage: second_order_reference.py lowpass|highpass|bandpass F0_HZ Q RATE_HZ F_HZ...
Prints one line per frequency: the real and imaginary parts of H(e^{j 2 pi f / rate}).
"""
import sys

import numpy as np
from scipy import signal


def main():
    kind = sys.argv[1]
    f0, q, rate = (float(v) for v in sys.argv[2:5])
    frequencies = np.array([float(v) for v in sys.argv[5:]])
    w0 = 2.0 * np.pi * f0
    numerator = {"lowpass": [w0 * w0], "highpass": [1.0, 0.0, 0.0],
                 "bandpass": [w0 / q, 0.0]}[kind]
    b, a, _ = signal.cont2discrete((numerator, [1.0, w0 / q, w0 * w0]), 1.0 / rate, method="zoh")
    _, h = signal.freqz(np.ravel(b), a, worN=2.0 * np.pi * frequencies / rate)
    for value in h:
        print(repr(value.real), repr(value.imag))


if __name__ == "__main__":
    main()
