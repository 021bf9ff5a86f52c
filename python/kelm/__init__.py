"""Drive the waveform memory card through ``kelm serve``, the card as a SCPI instrument.

``kelm.Instrument`` talks to the server over PyVISA and returns numpy arrays; every command is
followed by a look at the error queue, and a SCPI error raises ``kelm.ScpiError``.
``kelm.KelmCard`` is the same instrument as a PyMeasure ``Instrument`` (imported on first use, so
that PyMeasure is needed only by those who use it).
"""

from kelm.instrument import DEFAULT_RESOURCE, Instrument, ScpiError

__all__ = ["DEFAULT_RESOURCE", "Instrument", "ScpiError", "KelmCard"]
__version__ = "1.0"


def __getattr__(name):
    if name == "KelmCard":
        from kelm.pymeasure_driver import KelmCard

        return KelmCard
    raise AttributeError(f"module 'kelm' has no attribute {name!r}")
