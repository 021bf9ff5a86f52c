<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ja">
<context>
    <name>kelm::MakerWindow</name>
    <message>
        <source>波形種別</source>
        <translation>Waveform</translation>
    </message>
    <message>
        <source>正弦波</source>
        <translation>Sine</translation>
    </message>
    <message>
        <source>方形波</source>
        <translation>Square</translation>
    </message>
    <message>
        <source>三角波</source>
        <translation>Triangle</translation>
    </message>
    <message>
        <source>スイープ波</source>
        <translation>Sweep</translation>
    </message>
    <message>
        <source>その他</source>
        <translation>Other</translation>
    </message>
    <message>
        <source>周波数(Hz）</source>
        <translation>Frequency (Hz)</translation>
    </message>
    <message>
        <source>サンプリングレート(kHz）</source>
        <translation>Sample rate (kHz)</translation>
    </message>
    <message>
        <source>波高値（カウント）</source>
        <translation>Amplitude (counts)</translation>
    </message>
    <message>
        <source>出力ファイル名</source>
        <translation>Output file</translation>
    </message>
    <message>
        <source>ファイル作成</source>
        <translation>Make File</translation>
    </message>
    <message>
        <source>%1 を作成しました</source>
        <translation>Created %1</translation>
    </message>
</context>
</TS>
