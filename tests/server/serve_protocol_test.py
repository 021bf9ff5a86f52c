"""kelm serve as a SCPI instrument: identification, header forms, numbers, the error queue and
input it must refuse without harm, through PyVISA's pure-Python backend and a plain socket."""

import unittest

from serve_fixture import ServerTestCase, read_line


class ProtocolTest(ServerTestCase):
    def setUp(self):
        self.card = self.open()
        self.card.write("*RST;*CLS;SYST:LOCK:REL")

    def test_identification(self):
        self.assertEqual(self.card.query("*IDN?"), "Kelm,Waveform Memory Card,simulated,1.0")
        self.assertEqual(self.card.query("*idn?"), "Kelm,Waveform Memory Card,simulated,1.0")
        self.assertEqual(self.card.query("SYSTem:VERSion?"), "1999.0")

    def test_long_short_forms_any_case_and_units(self):
        cases = [
            ("SOURce:FREQuency 1 kHz", "SOUR:FREQ?", "1000"),
            ("sour:freq 1e3", "SOURCE:FREQUENCY?", "1000"),
            ("SOUR:FREQ 2.5KHZ", "FREQ?", "2500"),
            ("FREQ:CW +.5E+2 hz", "SOUR:FREQ:CW?", "50"),
            ("SENSe:RATE 10.24 kHz", "SENS:RATE?", "10240"),
            ("rate 2.048MHz", "RATE?", "2048000"),
            ("SENS:RATE 20480", "SENSE:RATE?", "20480"),
            ("sense:loops 3", "LOOP?", "3"),
            ("SENS:LOOP MAX", "LOOP?", "127"),
            ("BLOC 1,5", "SENS:BLOC?", "1,5"),
            ("SOUR:FUNC TRIangle", "FUNC?", "TRI"),
            ("SOURCE:FUNCTION:SHAPE sweep", "SOUR:FUNC?", "SWE"),
            ("SOUR:VOLT:LEV:IMM:AMPL 1000", "VOLT:AMPL?", "1000"),
            ("VOLTage:AMPLitude -2.5", "SOUR:VOLT:AMPL?", "-2"),
            ("FORM REAL,32", "FORM?", "REAL,32"),
            ("FORMat:DATA INTeger", "FORM:DATA?", "INT,16"),
            ("form:bord norm", "FORM:BORD?", "NORM"),
            ("BODE:FREQ:STAR 0.1 kHz", "BODE:FREQuency:STARt?", "100"),
            ("BODE:POIN 12", "BODE:POINTS?", "12"),
            ("BODE:MODE STEP", "BODE:MODE?", "STEP"),
        ]
        for command, query, answer in cases:
            with self.subTest(command=command):
                self.card.write(command)
                self.assertEqual(self.card.query(query), answer)
                self.assertEqual(self.next_error(self.card), (0, '"No error"'))

    def test_several_commands_on_one_line_carriage_return_accepted(self):
        crlf = self.open(write_termination="\r\n")
        crlf.write("SOUR:FUNC SIN;FREQ 500;:SENS:LOOP 2;BLOC 0,8")
        self.assertEqual(crlf.query("SOUR:FUNC?;FREQ?;:LOOP?;BLOC?;*OPC?"), "SIN;500;2;0,8;1")
        self.assertEqual(crlf.query(";;*IDN?;"), "Kelm,Waveform Memory Card,simulated,1.0")

    def test_errors_are_standard_codes_and_change_nothing(self):
        cases = [
            ("BOGUS", -113),
            ("SOUR:FREQ:BOGUS 5", -113),
            ("SENS:RATE 1000", -222),
            ("SENS:RATE 10.24", -222),
            ("SENS:LOOP 0", -222),
            ("SENS:LOOP 128", -222),
            ("SENS:LOOP 1.5", -224),
            ("SENS:BLOC 0,200", -222),
            ("SOUR:VOLT:AMPL 40000", -222),
            ("SOUR:FUNC NOISE", -224),
            ("SOUR:FREQ abc", -104),
            ("SOUR:FREQ 1 kV", -131),
            ("SENS:LOOP 2 Hz", -138),
            ("SOUR:FREQ 1e99999", -120),
            ("SOUR:FREQ 1.2.3", -120),
            ("*IDN? 5", -108),
            ("*RST now", -108),
            ("SENS:RATE", -109),
            ("SENS:BLOC 1", -109),
            ("TRAC:DATA? C", -224),
            ("FORM INT,32", -224),
            ("SOUR:DATA #14abcd", -224),
            ("SOUR:DATA 5", -161),
            ("MMEM:STOR:RES noquotes", -151),
            ('MMEM:STOR:RES "x', -151),
            ("SOUR:FREQ 5,6", -108),
            ("SOUR:FREQ 5,", -102),
        ]
        before = self.card.query("SOUR:FUNC?;FREQ?;VOLT:AMPL?;:SENS:RATE?;LOOP?;BLOC?;:FORM?")
        for command, code in cases:
            with self.subTest(command=command):
                self.card.write(command)
                self.assertEqual(self.next_error(self.card)[0], code)
                self.assertEqual(self.next_error(self.card), (0, '"No error"'))
        self.assertEqual(
            self.card.query("SOUR:FUNC?;FREQ?;VOLT:AMPL?;:SENS:RATE?;LOOP?;BLOC?;:FORM?"), before)

    def test_error_texts_and_our_reasons(self):
        self.card.write("BOGUS")
        self.assertEqual(self.card.query("SYST:ERR:COUN?"), "1")
        self.assertEqual(self.card.query("SYST:ERR:NEXT?"), '-113,"Undefined header;BOGUS"')
        self.card.write("SENS:RATE 1000")
        code, text = self.next_error(self.card)
        self.assertEqual(code, -222)
        self.assertTrue(text.startswith('"Data out of range;'), text)
        self.assertIn("10240", text)

    def test_queries_with_nothing_to_return(self):
        for query in ("TRAC:DATA? A", "BODE:DATA?", "BODE:CORN?", "SOUR:DATA?"):
            with self.subTest(query=query):
                self.card.write(query)
                code = self.next_error(self.card)[0]
                self.assertIn(code, (-230, -221))
        self.card.write("INIT")  # no stimulus after *RST
        self.assertEqual(self.next_error(self.card)[0], -221)

    def test_queue_overflow_keeps_the_oldest(self):
        self.card.write(";".join(f"BAD{i}" for i in range(20)))
        self.assertEqual(self.card.query("SYST:ERR:COUN?"), "16")
        for i in range(15):
            self.assertEqual(self.card.query("SYST:ERR?"), f'-113,"Undefined header;BAD{i}"')
        self.assertEqual(self.card.query("SYST:ERR?"), '-350,"Queue overflow"')
        self.assertEqual(self.card.query("SYST:ERR?"), '0,"No error"')

    def test_status_registers(self):
        self.card.write("*ESE 60")
        self.assertEqual(self.card.query("*ESE?"), "60")
        self.card.write("BOGUS;SENS:LOOP 0")
        self.assertEqual(self.card.query("*STB?"), str(4 | 32))  # error available, event summary
        self.assertEqual(self.card.query("*ESR?"), str(32 | 16))  # command and execution error
        self.assertEqual(self.card.query("*ESR?"), "0")
        self.card.write("*OPC")
        self.assertEqual(self.card.query("*ESR?"), "1")
        self.card.write("*CLS")
        self.assertEqual(self.card.query("SYST:ERR:COUN?;*STB?"), "0;0")

    def test_reset_gives_the_first_settings_and_no_stimulus(self):
        self.card.write("SOUR:FUNC SQU;FREQ 300;VOLT:AMPL 5;:SENS:RATE 2560;LOOP 9;BLOC 2,3;"
                        ":FORM:DATA REAL;BORD NORM")
        self.card.write("*RST")
        self.assertEqual(self.card.query("SOUR:FUNC?;FREQ?;VOLT:AMPL?;:SENS:RATE?;LOOP?;BLOC?;"
                                         ":FORM:DATA?;BORD?"), "NONE;100;20000;10240;2;0,8;INT,16;SWAP")

    def test_oversize_and_malformed_input_leaves_the_connection_usable(self):
        connection = self.server.raw()
        self.addCleanup(connection.close)
        stimulus_before = self.card.query("SOUR:FUNC?")
        cases = [
            # A line over 64 KiB.
            (b"SOUR:FREQ " + b"1" * (70 * 1024) + b"\n", -363),
            # A block that declares more than a message may hold.
            (b"SOUR:DATA #6100000" + b"\x00\n" * 50000 + b"\n", -223),
            # A block of more than 8192 samples.
            (b"SOUR:DATA #520000" + b"\n" * 20000 + b"\n", -223),
            # A block longer than it declares.
            (b"SOUR:DATA #216" + b"\x01" * 16 + b"xyz\n", -161),
            # Binary rubbish instead of a header.
            (b"\x00\xff\xfe\x01\n", -102),
        ]
        for sent, code in cases:
            with self.subTest(code=code, length=len(sent)):
                connection.sendall(sent)
                connection.sendall(b"*IDN?;:SYST:ERR?\n")
                answer = read_line(connection)
                self.assertTrue(answer.startswith("Kelm,Waveform Memory Card,"), answer)
                self.assertEqual(int(answer.split(";")[1].split(",")[0]), code, answer)
                connection.sendall(b"SYST:ERR?\n")
                self.assertEqual(read_line(connection), '0,"No error"')
        # Nothing reached the stimulus (and so the card).
        connection.sendall(b"SOUR:FUNC?\n")
        self.assertEqual(read_line(connection), stimulus_before)


class NoCardTest(ServerTestCase):
    server_env = {"DOVPCC_SIM_CARD": "absent"}

    def test_measuring_without_a_card_is_an_execution_error(self):
        card = self.open()
        self.assertEqual(card.query("*IDN?"), "Kelm,Waveform Memory Card,simulated,1.0")
        for command in ("SOUR:FUNC SIN;:INIT", "BODE:INIT"):
            with self.subTest(command=command):
                card.write(command)
                self.assertEqual(self.next_error(card), (-200, '"Execution error;no card"'))
                self.assertEqual(card.query("*OPC?"), "1")
        self.server.wait_for_log(r"no card .*INITiate will look again")


if __name__ == "__main__":
    unittest.main()
