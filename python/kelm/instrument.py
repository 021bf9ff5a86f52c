"""The card's SCPI instrument over PyVISA, with numpy arrays for its data."""

import io
import re

import numpy as np
import pyvisa
from pyvisa.constants import ResourceAttribute

DEFAULT_RESOURCE = "TCPIP::127.0.0.1::5025::SOCKET"

# The error queue's answer, -113,"Undefined header;BOGUS" (quotes inside doubled), at the end of a
# reply; whatever stands before it and a semicolon is the command's own answer.
_ERROR_AT_END = re.compile(r'(?:^|;)(-?\d+),"((?:[^"]|"")*)"\n?$', re.DOTALL)

_SAMPLES = 8192

# What stands after a block when its query worked: the error query's answer. Any reply to a query
# with the error query behind it is at least this long (an error's line is longer).
_NO_ERROR_TAIL = b';0,"No error"\n'
_SHORTEST_REPLY = len(_NO_ERROR_TAIL) - 1
_RECEIVE_SIZE = 64 * 1024
_RATES_HZ = (2048000, 1024000, 512000, 256000, 204800, 102400, 51200, 25600, 20480, 10240,
             5120, 2560)


class ScpiError(Exception):
    """A command the instrument refused: the SCPI code and text, as SYSTem:ERRor? gave them."""

    def __init__(self, code, text, command=None):
        self.code = code
        self.text = text
        self.command = command
        where = f" (after {command!r})" if command else ""
        super().__init__(f"{code},\"{text}\"{where}")


def _split_error(reply):
    """(answer before the error, code, text) of a reply ending in an error queue entry."""
    match = _ERROR_AT_END.search(reply)
    if match is None:
        raise ScpiError(-1, f"unexpected reply {reply!r}")
    return reply[: match.start()], int(match.group(1)), match.group(2).replace('""', '"')


class Instrument:
    """One connection to ``kelm serve``.

    ``resource`` is a VISA resource name (``TCPIP::HOST::PORT::SOCKET``) or a PyVISA resource
    already open. The first command that changes a setting or measures takes control of the card
    for this connection until ``release()`` or ``close()``.
    """

    def __init__(self, resource=DEFAULT_RESOURCE, timeout=10.0, visa_library="@py"):
        if isinstance(resource, str):
            self._manager = pyvisa.ResourceManager(visa_library)
            self._resource = self._manager.open_resource(
                resource, read_termination="\n", write_termination="\n")
            self._owns_resource = True
        else:
            self._manager = None
            self._resource = resource
            self._owns_resource = False
        self._resource.timeout = timeout * 1000
        self._layout = None  # (integers, little-endian) of the data blocks, asked for on first use
        # PyVISA's pure-Python backend receives at most 4 KiB a call, each behind a select():
        # a trace of 16 or 32 KiB takes one call with a larger size.
        session = getattr(self._resource.visalib, "sessions", {}).get(self._resource.session)
        if isinstance(getattr(session, "max_recv_size", None), int):
            session.max_recv_size = max(session.max_recv_size, _RECEIVE_SIZE)

    # Plumbing: every command travels with the error query behind it, one round trip each.

    def write(self, command):
        """Sends a command; raises ScpiError when the instrument refused it."""
        self.query(command)

    def query(self, command):
        """Sends a command and returns its answer as text ('' for a command without one)."""
        reply = self._resource.query(f"{command};:SYSTem:ERRor?")
        answer, code, text = _split_error(reply)
        if code != 0:
            raise ScpiError(code, text, command)
        return answer

    def query_block(self, command):
        """Sends a query whose answer is a definite-length block; returns the block's bytes."""
        reply, start, end = self._query_block(command)
        return reply[start:end]

    def _query_block(self, command):
        """The reply to a block query, and where the block's bytes start and end in it."""
        resource = self._resource
        resource.write(f"{command};:SYSTem:ERRor?")
        # The block's bytes hold line feeds: with the read termination on, every one of them
        # would end a read. Off, reads end at the count asked for, which the replies' shortest
        # forms give: the head with the header, then the rest of the block and of a tail without
        # an error, each in one read.
        restore = self._line_feed_ends_reads(False)
        try:
            reply = resource.read_bytes(_SHORTEST_REPLY)
            start = end = 0
            if reply[:1] == b"#":
                start = 2 + int(reply[1:2])
                end = start + int(reply[2:start])
                rest = end + len(_NO_ERROR_TAIL) - len(reply)
                reply += resource.read_bytes(rest, chunk_size=rest)
        finally:
            restore()
        if not reply.endswith(b"\n"):
            reply += self._read_line()  # an error's longer line
        if reply[:1] != b"#":
            # No block: the query failed, and the error stands where the block would.
            _, code, text = _split_error(reply.decode("latin-1"))
            raise ScpiError(code, text, command)
        if len(reply) != end + len(_NO_ERROR_TAIL) or not reply.endswith(_NO_ERROR_TAIL):
            _, code, text = _split_error(reply[end:].decode("latin-1"))
            if code != 0:
                raise ScpiError(code, text, command)
        return reply, start, end

    def write_block(self, command, data):
        """Sends a command whose parameter is a definite-length block of data (bytes)."""
        length = str(len(data))
        message = (f"{command} #{len(length)}{length}".encode("ascii") + bytes(data) +
                   b";:SYSTem:ERRor?\n")
        self._resource.write_raw(message)
        _, code, text = _split_error(self._read_line().decode("latin-1"))
        if code != 0:
            raise ScpiError(code, text, command)

    def _read_line(self):
        """The bytes up to and with the next line feed, whatever read termination the resource
        was opened with."""
        restore = self._line_feed_ends_reads(True)
        try:
            line = self._resource.read_raw()
            while not line.endswith(b"\n"):
                line += self._resource.read_bytes(1)
        finally:
            restore()
        return line

    def _line_feed_ends_reads(self, enabled):
        """Makes reads end at a line feed (enabled) or only at the count asked for; returns what
        puts the resource back as it was. A resource of our own ends reads at a line feed, so
        only the switch changes; another's may have had any termination."""
        resource = self._resource
        saved = ((0x0A, True) if self._owns_resource else
                 (resource.get_visa_attribute(ResourceAttribute.termchar),
                  resource.get_visa_attribute(ResourceAttribute.termchar_enabled)))
        wanted = (0x0A, enabled)
        if saved[0] != wanted[0]:
            resource.set_visa_attribute(ResourceAttribute.termchar, wanted[0])
        if saved[1] != wanted[1]:
            resource.set_visa_attribute(ResourceAttribute.termchar_enabled, wanted[1])

        def restore():
            if saved[1] != wanted[1]:
                resource.set_visa_attribute(ResourceAttribute.termchar_enabled, saved[1])
            if saved[0] != wanted[0]:
                resource.set_visa_attribute(ResourceAttribute.termchar, saved[0])
        return restore

    def close(self):
        # Only the connection: PyVISA shares one resource manager among all its users, and
        # closing it would close their connections too.
        if self._owns_resource:
            self._resource.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    # IEEE 488.2 and the system.

    @property
    def idn(self):
        """Kelm,Waveform Memory Card,simulated|hardware,VERSION"""
        return self.query("*IDN?")

    @property
    def simulated(self):
        return self.idn.split(",")[2] == "simulated"

    def reset(self):
        """*RST: the first settings file's values, no stimulus, no data."""
        self.write("*RST")
        self._layout = None

    def clear(self):
        """*CLS: an empty error queue and status."""
        self.write("*CLS")

    def release(self):
        """Gives up control of the card, so that another client may take it."""
        self.write("SYSTem:LOCK:RELease")

    # Settings.

    def _number(self, command):
        return float(self.query(command))

    @property
    def rate(self):
        """The sample rate in Hz, one of the card's twelve."""
        return int(self.query("SENSe:RATE?"))

    @rate.setter
    def rate(self, hz):
        self.write(f"SENSe:RATE {hz:g}")

    @property
    def loops(self):
        return int(self.query("SENSe:LOOPs?"))

    @loops.setter
    def loops(self, count):
        self.write(f"SENSe:LOOPs {int(count)}")

    @property
    def blocks(self):
        """(start, end) memory blocks of 1024 samples; the card holds 0 to 8."""
        start, end = self.query("SENSe:BLOCks?").split(",")
        return int(start), int(end)

    @blocks.setter
    def blocks(self, start_end):
        start, end = start_end
        self.write(f"SENSe:BLOCks {int(start)},{int(end)}")

    @property
    def averages(self):
        """Recordings per measurement, 1 to 256 (SENSe:AVERage:COUNt): measure() returns their
        sample-by-sample mean, bode() each point's vector average."""
        return int(self.query("SENSe:AVERage:COUNt?"))

    @averages.setter
    def averages(self, count):
        self.write(f"SENSe:AVERage:COUNt {int(count)}")

    @property
    def function(self):
        """SIN, SQU, TRI, SWE; DATA after set_stimulus; NONE after reset."""
        return self.query("SOURce:FUNCtion?")

    @function.setter
    def function(self, name):
        self.write(f"SOURce:FUNCtion {name}")

    @property
    def frequency(self):
        return self._number("SOURce:FREQuency?")

    @frequency.setter
    def frequency(self, hz):
        self.write(f"SOURce:FREQuency {hz!r}")

    @property
    def amplitude(self):
        """The stimulus's peak in output counts."""
        return int(self.query("SOURce:VOLTage:AMPLitude?"))

    @amplitude.setter
    def amplitude(self, counts):
        self.write(f"SOURce:VOLTage:AMPLitude {int(counts)}")

    def set_format(self, data="INT,16", byte_order="SWAPped"):
        """The data blocks' type (INT,16 or REAL,32) and byte order (SWAPped: little-endian).
        REAL,32 gives volts when the card has a calibration at the rate, else counts: see
        ``units``."""
        self.write(f"FORMat:DATA {data};BORDer {byte_order}")
        self._layout = None

    @property
    def units(self):
        """What trace() returns now: 'volts' (REAL,32 with a calibration) or 'counts'."""
        return "volts" if self.query("TRACe:UNIT?").upper().startswith("VOLT") else "counts"

    def _block_layout(self):
        if self._layout is None:
            data, order = self.query("FORMat:DATA?;BORDer?").split(";")
            self._layout = (data.upper().startswith("INT"), order.upper().startswith("SWAP"))
        return self._layout

    def _dtype(self):
        """The traces' type in their blocks."""
        integers, little = self._block_layout()
        return np.dtype(("<" if little else ">") + ("i2" if integers else "f4"))

    def _sample_dtype(self):
        """The stimulus travels as 16-bit samples whatever FORMat:DATA says."""
        return np.dtype(("<" if self._block_layout()[1] else ">") + "i2")

    # The stimulus and a measurement.

    def set_stimulus(self, samples):
        """Sends 8192 signed 16-bit samples as the stimulus (SOURce:DATA)."""
        samples = np.asarray(samples)
        if samples.shape != (_SAMPLES,):
            raise ValueError(f"a stimulus is {_SAMPLES} samples, not {samples.shape}")
        self.write_block("SOURce:DATA", samples.astype(self._sample_dtype()).tobytes())

    def stimulus(self):
        """The 8192 samples the stimulus settings make (SOURce:DATA?)."""
        return np.frombuffer(self.query_block("SOURce:DATA?"),
                             dtype=self._sample_dtype()).astype(np.int16)

    def _wait_for(self, command, seconds):
        """command;*OPC? with the timeout stretched to cover the seconds the card records."""
        kept = self._resource.timeout
        self._resource.timeout = max(kept, (seconds * 1.5 + 10) * 1000)
        try:
            self.query(f"{command};*OPC?")
        finally:
            self._resource.timeout = kept

    def measure(self):
        """One measurement (load, start, wait, stop, upload; ``averages`` times, averaged);
        returns the three traces."""
        seconds = self.averages * _SAMPLES * max(self.loops, 1) / self.rate
        self._wait_for("INITiate", seconds)
        return self.traces()

    def abort(self):
        self.write("ABORt")

    def trace(self, name):
        """One trace of the last measurement: OUTput, A or B, 8192 values (counts, or volts in
        REAL,32 with a calibration: see ``units``)."""
        dtype = self._dtype()
        reply, start, end = self._query_block(f"TRACe:DATA? {name}")
        return np.frombuffer(reply, dtype=dtype, count=(end - start) // dtype.itemsize,
                             offset=start).astype(dtype.newbyteorder("="))

    def traces(self):
        """{'output': ..., 'a': ..., 'b': ...}"""
        return {key: self.trace(name) for key, name in
                (("output", "OUTput"), ("a", "A"), ("b", "B"))}

    def store_results(self, path):
        """Writes the last measurement as a results file on the server's side."""
        quoted = str(path).replace('"', '""')
        self.write(f'MMEMory:STORe:RESults "{quoted}"')

    # The frequency response between the output and channel B.

    def bode(self, start=20.0, stop=4000.0, points=40, mode="SINGle"):
        """Measures a Bode curve; returns it as a numpy record array with the CSV export's
        columns (frequency_hz, gain_db, phase_deg, phase_unwrapped_deg, group_delay_s, snr_db,
        flagged)."""
        self.write(f"BODE:FREQuency:STARt {start!r};STOP {stop!r};:BODE:POINts {int(points)};"
                   f"MODE {mode}")
        passes = max(self.loops, 2)
        measurements = 1 if mode.upper().startswith("SING") else int(points)
        self._wait_for("BODE:INITiate",
                       self.averages * measurements * _SAMPLES * passes / self.rate)
        return self.bode_curve()

    def bode_curve(self):
        text = self.query_block("BODE:DATA?").decode("ascii")
        return np.genfromtxt(io.StringIO(text), delimiter=",", names=True)

    def bode_corner(self):
        """The corner frequency of the first-order low-pass fitted to the last curve, in Hz."""
        return self._number("BODE:CORNer?")
