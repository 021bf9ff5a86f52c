#!/usr/bin/env python3
"""Instrument.trace() of the Python package against a raw socket that sends the same query and
reads the same answer (a 16 KiB block and the error line after it) with nothing between: the
median round trip of each, on a kelm serve of its own on the loopback. The goal is at most twice
the raw socket. Between the two, PyVISA alone: the same write and the two reads that
Instrument.trace() makes through the pure-Python backend, nothing decoded, which is what the
package cannot go below.

    python3 bench/server/trace_bench.py build/bench/bin/kelm
"""

import os
import re
import socket
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "python"))
import kelm  # noqa: E402
from pyvisa.constants import ResourceAttribute  # noqa: E402

ROUNDS = 500
QUERY = b"TRACe:DATA? A;:SYSTem:ERRor?\n"


def start_server(program):
    folder = tempfile.mkdtemp(prefix="kelm-bench-")
    environment = dict(os.environ, HOME=folder)
    environment.pop("XDG_DATA_HOME", None)
    server = subprocess.Popen([os.path.abspath(program), "serve", "--port", "0"], cwd=folder,
                              env=environment, stderr=subprocess.PIPE, text=True)
    for line in server.stderr:
        listening = re.search(r"listening on 127\.0\.0\.1:(\d+)", line)
        if listening:
            return server, int(listening.group(1))
    raise SystemExit(f"{program} serve did not start")


class RawClient:
    """The floor: one buffer, recv until the block's declared length and the line feed after."""

    def __init__(self, port):
        self.socket = socket.create_connection(("127.0.0.1", port))
        self.socket.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.buffer = bytearray()

    def _fill_to(self, size):
        while len(self.buffer) < size:
            chunk = self.socket.recv(65536)
            if not chunk:
                raise SystemExit("the server closed the connection")
            self.buffer += chunk

    def trace(self):
        self.socket.sendall(QUERY)
        self._fill_to(2)
        digits = self.buffer[1] - ord("0")
        self._fill_to(2 + digits)
        length = int(self.buffer[2:2 + digits])
        end = 2 + digits + length
        self._fill_to(end + 1)
        while self.buffer.find(b"\n", end) < 0:
            self._fill_to(len(self.buffer) + 1)
        line_end = self.buffer.find(b"\n", end) + 1
        data = bytes(self.buffer[2 + digits:end])
        del self.buffer[:line_end]
        return data


def median_seconds(call):
    for _ in range(20):
        call()
    times = []
    for _ in range(ROUNDS):
        start = time.perf_counter()
        call()
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def main():
    program = sys.argv[1] if len(sys.argv) > 1 else "build/bench/bin/kelm"
    server, port = start_server(program)
    try:
        card = kelm.Instrument(f"TCPIP::127.0.0.1::{port}::SOCKET")
        card.function = "SIN"
        card.measure()
        card.release()  # the traces are anyone's while nobody controls the card
        raw = RawClient(port)
        if raw.trace() != card.query_block("TRACe:DATA? A"):
            raise SystemExit("the two clients read different traces")
        resource = card._resource
        answer_size = 7 + 16384 + len(b';0,"No error"\n')

        def pyvisa_alone():
            resource.write("TRACe:DATA? A;:SYSTem:ERRor?")
            resource.set_visa_attribute(ResourceAttribute.termchar_enabled, False)
            head = resource.read_bytes(13)
            resource.read_bytes(answer_size - len(head), chunk_size=answer_size)
            resource.set_visa_attribute(ResourceAttribute.termchar_enabled, True)

        through_package = median_seconds(lambda: card.trace("A"))
        through_pyvisa = median_seconds(pyvisa_alone)
        through_socket = median_seconds(raw.trace)
        card.close()
        print(f"Instrument.trace(): {through_package * 1e3:.3f} ms "
              f"({through_package / through_socket:.2f} x the raw socket; goal <= 2 x), "
              f"PyVISA alone: {through_pyvisa * 1e3:.3f} ms "
              f"({through_pyvisa / through_socket:.2f} x), raw socket: "
              f"{through_socket * 1e3:.3f} ms; medians of {ROUNDS}")
    finally:
        server.terminate()
        server.wait(timeout=30)


if __name__ == "__main__":
    main()
