"""The card's SCPI instrument as a PyMeasure ``Instrument``."""

from pymeasure.instruments import Instrument as _PyMeasureInstrument
from pymeasure.instruments.validators import strict_discrete_set, strict_range

from kelm.instrument import _RATES_HZ, DEFAULT_RESOURCE
from kelm.instrument import Instrument as _KelmInstrument


class KelmCard(_PyMeasureInstrument):
    """``kelm serve`` in a PyMeasure procedure: the settings as properties, measure, traces and
    Bode as methods. Errors raise ``kelm.ScpiError``.

        card = KelmCard("TCPIP::127.0.0.1::5025::SOCKET")
        card.rate = 10240
        card.function = "SIN"
        card.frequency = 1000
        traces = card.measure()
    """

    def __init__(self, adapter=DEFAULT_RESOURCE, **kwargs):
        kwargs.setdefault("visa_library", "@py")
        kwargs.setdefault("read_termination", "\n")
        kwargs.setdefault("write_termination", "\n")
        kwargs.setdefault("timeout", 10000)
        super().__init__(adapter, "Kelm waveform memory card", includeSCPI=True, **kwargs)
        # The data and the error checks go through kelm.Instrument on the same connection.
        self.kelm = _KelmInstrument(self.adapter.connection,
                                    timeout=self.adapter.connection.timeout / 1000)

    def check_errors(self):
        """Raises kelm.ScpiError for the oldest error in the queue, if any."""
        self.kelm.query("SYSTem:ERRor:COUNt?")

    rate = _PyMeasureInstrument.control(
        "SENSe:RATE?", "SENSe:RATE %d", "The sample rate in Hz, one of the card's twelve.",
        validator=strict_discrete_set, values=_RATES_HZ, get_process=int,
        check_set_errors=True)
    loops = _PyMeasureInstrument.control(
        "SENSe:LOOPs?", "SENSe:LOOPs %d", "Passes of the memory per measurement, 1 to 127.",
        validator=strict_range, values=(1, 127), get_process=int, check_set_errors=True)
    blocks = _PyMeasureInstrument.control(
        "SENSe:BLOCks?", "SENSe:BLOCks %d,%d", "(start, end) memory blocks of 1024 samples.",
        get_process=lambda values: tuple(int(v) for v in values), check_set_errors=True)
    averages = _PyMeasureInstrument.control(
        "SENSe:AVERage:COUNt?", "SENSe:AVERage:COUNt %d",
        "Recordings per measurement, 1 to 256: measure() gives their mean, bode() the vector "
        "average of each point.",
        validator=strict_range, values=(1, 256), get_process=int, check_set_errors=True)
    units = _PyMeasureInstrument.measurement(
        "TRACe:UNIT?", "What the traces hold: VOLT (REAL,32 with a calibration) or COUN.")
    function = _PyMeasureInstrument.control(
        "SOURce:FUNCtion?", "SOURce:FUNCtion %s", "The stimulus: SIN, SQU, TRI or SWE.",
        validator=strict_discrete_set, values=("SIN", "SQU", "TRI", "SWE"),
        check_set_errors=True)
    frequency = _PyMeasureInstrument.control(
        "SOURce:FREQuency?", "SOURce:FREQuency %g", "The stimulus's frequency in Hz.",
        validator=strict_range, values=(0, 1e9), check_set_errors=True)
    amplitude = _PyMeasureInstrument.control(
        "SOURce:VOLTage:AMPLitude?", "SOURce:VOLTage:AMPLitude %d",
        "The stimulus's peak in output counts, -32767 to 32767.",
        validator=strict_range, values=(-32767, 32767), get_process=int, check_set_errors=True)

    def set_format(self, data="INT,16", byte_order="SWAPped"):
        """INT,16 (counts) or REAL,32 (volts with a calibration, else counts)."""
        self.kelm.set_format(data, byte_order)

    def measure(self):
        """One measurement; returns {'output', 'a', 'b'} as numpy arrays."""
        return self.kelm.measure()

    def trace(self, name):
        return self.kelm.trace(name)

    def traces(self):
        return self.kelm.traces()

    def set_stimulus(self, samples):
        self.kelm.set_stimulus(samples)

    def store_results(self, path):
        self.kelm.store_results(path)

    def bode(self, start=20.0, stop=4000.0, points=40, mode="SINGle"):
        """A Bode curve as a numpy record array (frequency_hz, gain_db, phase_deg, ...)."""
        return self.kelm.bode(start, stop, points, mode)

    def bode_corner(self):
        return self.kelm.bode_corner()

    def release(self):
        self.kelm.release()

    def shutdown(self):
        self.kelm.abort()
        self.kelm.release()
        super().shutdown()
