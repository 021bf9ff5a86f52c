<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ja">
<context>
    <name>kelm::BodeCurvesPanel</name>
    <message>
        <source>表示</source>
        <translation>View</translation>
    </message>
    <message>
        <source>ゲイン・位相</source>
        <translation>Gain and phase</translation>
    </message>
    <message>
        <source>インピーダンス</source>
        <translation>Impedance</translation>
    </message>
    <message>
        <source>基準抵抗 (Ω)</source>
        <translation>Reference resistor (Ω)</translation>
    </message>
    <message>
        <source>リミットマスク</source>
        <translation>Limit mask</translation>
    </message>
    <message>
        <source>マスク読込み</source>
        <translation>Load Mask</translation>
    </message>
    <message>
        <source>解除</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>参照曲線</source>
        <translation>Reference curves</translation>
    </message>
    <message>
        <source>チェックで表示・非表示、ダブルクリックで名前を変更します。</source>
        <translation>Tick to show or hide; double-click to rename.</translation>
    </message>
    <message>
        <source>現在の曲線を追加</source>
        <translation>Add Current Curve</translation>
    </message>
    <message>
        <source>削除</source>
        <translation>Remove</translation>
    </message>
    <message>
        <source>なし</source>
        <translation>None</translation>
    </message>
</context>
<context>
    <name>kelm::BodePlot</name>
    <message>
        <source>周波数 (Hz)</source>
        <translation>Frequency (Hz)</translation>
    </message>
    <message>
        <source>ゲイン (dB)</source>
        <translation>Gain (dB)</translation>
    </message>
    <message>
        <source>位相 (°)</source>
        <translation>Phase (°)</translation>
    </message>
    <message>
        <source>測定</source>
        <translation>Measured</translation>
    </message>
    <message>
        <source>1次ローパス近似</source>
        <translation>First-order low-pass fit</translation>
    </message>
    <message>
        <source>近似の遮断 %1 Hz </source>
        <translation>Fit corner %1 Hz </translation>
    </message>
    <message>
        <source>マスク</source>
        <translation>Mask</translation>
    </message>
    <message>
        <source>マスク外の点</source>
        <translation>Points outside the mask</translation>
    </message>
    <message>
        <source>|Z| (Ω)</source>
        <translation>|Z| (Ω)</translation>
    </message>
</context>
<context>
    <name>kelm::BodeWindow</name>
    <message>
        <source>周波数応答</source>
        <translation>Frequency Response</translation>
    </message>
    <message>
        <source>一括 (マルチサイン)</source>
        <translation>Single (multisine)</translation>
    </message>
    <message>
        <source>ステップ (1点ずつ)</source>
        <translation>Stepped (point by point)</translation>
    </message>
    <message>
        <source>サンプルレート (kHz)</source>
        <translation>Sample rate (kHz)</translation>
    </message>
    <message>
        <source>下限周波数 (Hz)</source>
        <translation>Lower frequency (Hz)</translation>
    </message>
    <message>
        <source>上限周波数 (Hz)</source>
        <translation>Upper frequency (Hz)</translation>
    </message>
    <message>
        <source>点数</source>
        <translation>Points</translation>
    </message>
    <message>
        <source>振幅</source>
        <translation>Amplitude</translation>
    </message>
    <message>
        <source>方式</source>
        <translation>Mode</translation>
    </message>
    <message>
        <source>ループ回数</source>
        <translation>Loop count</translation>
    </message>
    <message>
        <source>測定開始</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>中止</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>参照曲線読込み</source>
        <translation>Load Reference</translation>
    </message>
    <message>
        <source>結果ファイル解析</source>
        <translation>Analyze Results File</translation>
    </message>
    <message>
        <source>CSV出力</source>
        <translation>Export CSV</translation>
    </message>
    <message>
        <source>PNG出力</source>
        <translation>Export PNG</translation>
    </message>
    <message>
        <source>最近のファイル</source>
        <translation>Recent Files</translation>
    </message>
    <message>
        <source>一括で測定しています。</source>
        <translation>Measuring all points at once.</translation>
    </message>
    <message>
        <source>%1 / %2 点目、%3 Hz を測定しています。</source>
        <translation>Measuring point %1 of %2 at %3 Hz.</translation>
    </message>
    <message>
        <source>残り約 %1 秒です。</source>
        <translation> About %1 s left.</translation>
    </message>
    <message>
        <source>%1 点を測定しました。</source>
        <translation>Measured %1 points.</translation>
    </message>
    <message>
        <source>中止しました（%1 点を測定済み）。</source>
        <translation>Cancelled (%1 points measured).</translation>
    </message>
    <message>
        <source>近似: 遮断 %1 Hz, DCゲイン %2 dB, 残差 %3 %</source>
        <translation>Fit: corner %1 Hz, DC gain %2 dB, residual %3 %</translation>
    </message>
    <message>
        <source>SN比20 dB未満: %1点 (白丸)</source>
        <translation>SNR below 20 dB: %1 points (open circles)</translation>
    </message>
    <message>
        <source>%1 Hz: ゲイン %2 dB, 位相 %3°, 群遅延 %4 ms, SN比 %5 dB%6</source>
        <translation>%1 Hz: gain %2 dB, phase %3°, group delay %4 ms, SNR %5 dB%6</translation>
    </message>
    <message>
        <source> (SN比不足)</source>
        <translation> (low SNR)</translation>
    </message>
    <message>
        <source>%1 点を %2 に書き出しました。</source>
        <translation>Wrote %1 points to %2.</translation>
    </message>
    <message>
        <source>図を %1 に書き出しました。</source>
        <translation>Wrote the plot to %1.</translation>
    </message>
    <message>
        <source>測定 %1</source>
        <translation>Measurement %1</translation>
    </message>
    <message>
        <source>%1 点を測定しました（平均 %2 回）。</source>
        <translation>Measured %1 points (average of %2).</translation>
    </message>
    <message>
        <source>中止しました（%1 点を測定済み、最後の点は平均 %2 / %3 回）。</source>
        <translation>Cancelled (%1 points measured; the last point averages %2 of %3).</translation>
    </message>
    <message>
        <source>中止しました（%1 点を測定済み、平均 %2 / %3 回）。</source>
        <translation>Cancelled (%1 points measured, averages %2 of %3).</translation>
    </message>
    <message>
        <source>校正を使う</source>
        <translation>Use calibration</translation>
    </message>
    <message>
        <source>校正</source>
        <translation>Calibrate</translation>
    </message>
    <message>
        <source>一次</source>
        <translation>First order</translation>
    </message>
    <message>
        <source>二次</source>
        <translation>Second order</translation>
    </message>
    <message>
        <source>平均回数</source>
        <translation>Averages</translation>
    </message>
    <message>
        <source>近似</source>
        <translation>Fit</translation>
    </message>
    <message>
        <source>校正を使わずに測定します（未校正）。</source>
        <translation>Measuring without calibration (uncalibrated).</translation>
    </message>
    <message>
        <source>%1 kHz の校正ファイル %2 は使えません: %3</source>
        <translation>The %1 kHz calibration file %2 cannot be used: %3</translation>
    </message>
    <message>
        <source>%1 kHz の校正はありません（未校正で測定します）。</source>
        <translation>No calibration at %1 kHz (measuring uncalibrated).</translation>
    </message>
    <message>
        <source>%1 kHz の校正（%2 作成、平均 %3 回）で割ります。</source>
        <translation>Divided by the %1 kHz calibration (made %2, average of %3).</translation>
    </message>
    <message>
        <source>校正ファイル %1 は使えません: %2
%3 kHz で校正し直すか、「校正を使う」を外して未校正で測定してください。</source>
        <translation>The calibration file %1 cannot be used: %2
Calibrate again at %3 kHz, or untick &quot;Use calibration&quot; to measure uncalibrated.</translation>
    </message>
    <message>
        <source>校正ファイル %1 は %2 Hz から %3 Hz までしか含みません。周波数をその中に収めるか、「校正を使う」を外して未校正で測定してください。</source>
        <translation>The calibration file %1 covers only %2 Hz to %3 Hz. Keep the frequencies within it, or untick &quot;Use calibration&quot; to measure uncalibrated.</translation>
    </message>
    <message>
        <source>（平均 %1 / %2 回目）</source>
        <translation> (average %1 of %2)</translation>
    </message>
    <message>
        <source>チャンネル B を出力に直結してください。
%1 kHz の校正を測定し、これまでの校正と置き換えます。よろしいですか？</source>
        <translation>Wire channel B straight to the output.
The %1 kHz calibration will be measured and will replace the previous one. Continue?</translation>
    </message>
    <message>
        <source>%1 kHz の校正を測定しています。</source>
        <translation>Measuring the %1 kHz calibration.</translation>
    </message>
    <message>
        <source>校正を %1 に保存しました（%2 点、%3 Hz から %4 Hz まで）。</source>
        <translation>Calibration saved to %1 (%2 points, %3 Hz to %4 Hz).</translation>
    </message>
    <message>
        <source>校正を中止しました。校正は変わっていません。</source>
        <translation>Calibration cancelled. The calibration is unchanged.</translation>
    </message>
    <message>
        <source>校正に使えない測定でした（SN比 %1 dB 未満の点が %2 点）。チャンネル B を出力に直結してください。校正は変わっていません。</source>
        <translation>The measurement cannot serve as a calibration (%2 points below %1 dB signal-to-noise ratio). Wire channel B straight to the output. The calibration is unchanged.</translation>
    </message>
    <message>
        <source>校正ファイル %1 を書き込めませんでした: %2</source>
        <translation>Could not write the calibration file %1: %2</translation>
    </message>
    <message>
        <source>校正済み</source>
        <translation>Calibrated</translation>
    </message>
    <message>
        <source>未校正</source>
        <translation>Uncalibrated</translation>
    </message>
    <message>
        <source>   位相余裕 %1° (%2 Hz)</source>
        <translation>   Phase margin %1° (%2 Hz)</translation>
    </message>
    <message>
        <source>   位相余裕: ゲインが 0 dB を横切りません</source>
        <translation>   Phase margin: the gain does not cross 0 dB</translation>
    </message>
    <message>
        <source>   ゲイン余裕 %1 dB (%2 Hz)</source>
        <translation>   Gain margin %1 dB (%2 Hz)</translation>
    </message>
    <message>
        <source>   ゲイン余裕: 位相が -180° を横切りません</source>
        <translation>   Gain margin: the phase does not cross -180°</translation>
    </message>
    <message>
        <source>   二次近似: 当てはまりません</source>
        <translation>   Second-order fit: no fit</translation>
    </message>
    <message>
        <source>低域通過</source>
        <translation>Low-pass</translation>
    </message>
    <message>
        <source>高域通過</source>
        <translation>High-pass</translation>
    </message>
    <message>
        <source>帯域通過</source>
        <translation>Band-pass</translation>
    </message>
    <message>
        <source>   二次近似: %1 (%2), f0 %3 Hz, Q %4, 残差 %5 %</source>
        <translation>   Second-order fit: %1 (%2), f0 %3 Hz, Q %4, residual %5 %</translation>
    </message>
    <message>
        <source>ボード線図</source>
        <translation>Bode Plot</translation>
    </message>
    <message>
        <source>ナイキスト線図</source>
        <translation>Nyquist Plot</translation>
    </message>
    <message>
        <source>測定</source>
        <translation>Measured</translation>
    </message>
    <message>
        <source>マスク: 合格</source>
        <translation>Mask: pass</translation>
    </message>
    <message>
        <source>マスク: 不合格 (%1点が範囲外)</source>
        <translation>Mask: fail (%1 points outside)</translation>
    </message>
    <message>
        <source>, |Z| 無限大 (開放)</source>
        <translation>, |Z| infinite (open)</translation>
    </message>
    <message>
        <source>, |Z| %1 Ω, Zの位相 %2°</source>
        <translation>, |Z| %1 Ω, phase of Z %2°</translation>
    </message>
</context>
<context>
    <name>kelm::ChannelLook</name>
    <message>
        <source>出力</source>
        <translation>Output</translation>
    </message>
</context>
<context>
    <name>kelm::DisplayWindow</name>
    <message>
        <source>%1 行目: 表示できるのは %2 点までです</source>
        <translation>Line %1: at most %2 points can be shown</translation>
    </message>
    <message>
        <source>%1 行目: %2 は符号を反転すると16ビットに入りません</source>
        <translation>Line %1: %2 does not fit in 16 bits when its sign is reversed</translation>
    </message>
    <message>
        <source>%1 行目: %2 は 22767 を超えています（10000 を足すと16ビットに入りません）</source>
        <translation>Line %1: %2 is above 22767 (adding 10000 does not fit in 16 bits)</translation>
    </message>
</context>
<context>
    <name>kelm::ExportDialog</name>
    <message>
        <source>エクスポート</source>
        <translation>Export</translation>
    </message>
    <message>
        <source>キャンセル</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>結果ファイル</source>
        <translation>Results file</translation>
    </message>
    <message>
        <source>形式</source>
        <translation>Format</translation>
    </message>
    <message>
        <source>ファイル名</source>
        <translation>File name</translation>
    </message>
    <message>
        <source>sigrok セッション (.sr) PulseView・sigrok-cli 用</source>
        <translation>sigrok session (.sr) for PulseView and sigrok-cli</translation>
    </message>
    <message>
        <source>WAV (.wav) 3チャンネル 32ビット浮動小数点</source>
        <translation>WAV (.wav) 3 channels, 32-bit float</translation>
    </message>
    <message>
        <source>CSV (.csv) 区切り「,」</source>
        <translation>CSV (.csv) comma-separated</translation>
    </message>
    <message>
        <source>CSV (.csv) 区切り「;」表計算ソフト用</source>
        <translation>CSV (.csv) semicolon-separated, for spreadsheets</translation>
    </message>
</context>
<context>
    <name>kelm::MainWindow</name>
    <message>
        <source>%1, ループ %2 回, ブロック %3〜%4</source>
        <translation>%1, loop count %2, blocks %3–%4</translation>
    </message>
    <message>
        <source>サンプルレート未設定</source>
        <translation>sample rate not set</translation>
    </message>
    <message>
        <source>出力ファイル読込</source>
        <translation>Load</translation>
    </message>
    <message>
        <source>測定結果の保存</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>測定開始</source>
        <translation>Go</translation>
    </message>
    <message>
        <source>測定停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>設定</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>ファイル</source>
        <translation>File</translation>
    </message>
    <message>
        <source>出力ファイル読込み</source>
        <translation>Load Waveform File</translation>
    </message>
    <message>
        <source>測定ファイル書込み</source>
        <translation>Save Results File</translation>
    </message>
    <message>
        <source>エクスポート</source>
        <translation>Export</translation>
    </message>
    <message>
        <source>測定結果を表示</source>
        <translation>View Results</translation>
    </message>
    <message>
        <source>波形表示</source>
        <translation>Wave Display</translation>
    </message>
    <message>
        <source>実行</source>
        <translation>Run</translation>
    </message>
    <message>
        <source>測定実行</source>
        <translation>Go</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>周波数応答</source>
        <translation>Frequency Response</translation>
    </message>
    <message>
        <source>入力ファイル</source>
        <translation>Input file</translation>
    </message>
    <message>
        <source>出力ファイル</source>
        <translation>Output file</translation>
    </message>
    <message>
        <source>設定ファイル %1 を読み込めませんでした。測定条件は空のままです。</source>
        <translation>Could not read the settings file %1. The measurement settings stay empty.</translation>
    </message>
    <message>
        <source>初めての設定ファイルを %1 に作成しました（%2）。</source>
        <translation>Created a new settings file %1 (%2).</translation>
    </message>
    <message>
        <source>設定ファイル %1 を読み込みました（%2）。</source>
        <translation>Read the settings file %1 (%2).</translation>
    </message>
    <message>
        <source>ポートライブラリ: なし</source>
        <translation>Port library: none</translation>
    </message>
    <message>
        <source>ポートライブラリ: %1</source>
        <translation>Port library: %1</translation>
    </message>
    <message>
        <source>%1 をカードへ転送しました（%2 点）。</source>
        <translation>Sent %1 to the card (%2 samples).</translation>
    </message>
    <message>
        <source>%1 実行中…</source>
        <translation>%1 running…</translation>
    </message>
    <message>
        <source>カードの処理中です。処理が終わりしだい終了しますか？</source>
        <translation>The card is busy. Quit as soon as it has finished?</translation>
    </message>
    <message>
        <source>%1 に保存しました。</source>
        <translation>Saved %1.</translation>
    </message>
    <message>
        <source>表示</source>
        <translation>Show</translation>
    </message>
    <message>
        <source>測定を開始しました。設定に記録時間がないため、終わる時刻は分かりません。</source>
        <translation>Measurement started. The settings give no recording time, so the end time is unknown.</translation>
    </message>
    <message>
        <source>測定を開始しました（%1）。記録は %2 に終わります（%3 秒）。</source>
        <translation>Measurement started (%1). Recording ends at %2 (%3 s).</translation>
    </message>
    <message>
        <source>記録が終わりました（%1）。SAVE で結果を保存できます。</source>
        <translation>Recording finished (%1). SAVE stores the results.</translation>
    </message>
    <message>
        <source>測定を停止しました。</source>
        <translation>Measurement stopped.</translation>
    </message>
    <message>
        <source>%1（%2）</source>
        <comment>a card key&apos;s tooltip, then why the key is off</comment>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>設定を保存しました（%1）。次の測定開始で送ります。</source>
        <translation>Settings saved (%1). They are sent at the next Go.</translation>
    </message>
    <message>
        <source>設定を変更しました（%1）が、設定ファイルには書き込めませんでした。</source>
        <translation>Settings changed (%1), but the settings file could not be written.</translation>
    </message>
    <message>
        <source>%1 にエクスポートしました。</source>
        <translation>Exported to %1.</translation>
    </message>
</context>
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
<context>
    <name>kelm::MeasurementTable</name>
    <message>
        <source>平均</source>
        <translation>Mean</translation>
    </message>
    <message>
        <source>主周波数 (Hz)</source>
        <translation>Main frequency (Hz)</translation>
    </message>
    <message>
        <source>利得 B/A (dB)</source>
        <translation>Gain B/A (dB)</translation>
    </message>
    <message>
        <source>位相 B/A (°)</source>
        <translation>Phase B/A (°)</translation>
    </message>
    <message>
        <source>窓</source>
        <translation>Window</translation>
    </message>
    <message>
        <source>矩形窓</source>
        <translation>Rectangular</translation>
    </message>
    <message>
        <source>ハン窓</source>
        <translation>Hann</translation>
    </message>
    <message>
        <source>カウント</source>
        <translation>counts</translation>
    </message>
</context>
<context>
    <name>kelm::NyquistPlot</name>
    <message>
        <source>Re H</source>
        <translation>Re H</translation>
    </message>
    <message>
        <source>Im H</source>
        <translation>Im H</translation>
    </message>
    <message>
        <source>測定</source>
        <translation>Measured</translation>
    </message>
</context>
<context>
    <name>kelm::ResultsWindow</name>
    <message>
        <source>測定結果表示</source>
        <translation>Measurement Results</translation>
    </message>
    <message>
        <source>時間波形</source>
        <translation>Waveform</translation>
    </message>
    <message>
        <source>スペクトル</source>
        <translation>Spectrum</translation>
    </message>
    <message>
        <source>最近のファイル</source>
        <translation>Recent Files</translation>
    </message>
    <message>
        <source>ファイル</source>
        <translation>File</translation>
    </message>
    <message>
        <source>A と B を出力と同じ目盛りで表示します</source>
        <translation>Shows A and B on the same scale as the output</translation>
    </message>
    <message>
        <source>左クリック: カーソル1、右クリック: カーソル2、ダブルクリック: 全体表示</source>
        <translation>Left click: cursor 1, right click: cursor 2, double click: show all</translation>
    </message>
    <message>
        <source>時間 (ms)</source>
        <translation>Time (ms)</translation>
    </message>
    <message>
        <source>値 (カウント)</source>
        <translation>Value (counts)</translation>
    </message>
    <message>
        <source>カーソル1</source>
        <translation>Cursor 1</translation>
    </message>
    <message>
        <source>カーソル2</source>
        <translation>Cursor 2</translation>
    </message>
    <message>
        <source>差 (2−1)</source>
        <translation>Difference (2−1)</translation>
    </message>
    <message>
        <source>カーソル</source>
        <translation>Cursors</translation>
    </message>
    <message>
        <source>測定値</source>
        <translation>Measurements</translation>
    </message>
    <message>
        <source>図をコピー</source>
        <translation>Copy Plot</translation>
    </message>
    <message>
        <source>図を保存...</source>
        <translation>Save Plot...</translation>
    </message>
    <message>
        <source>表をコピー</source>
        <translation>Copy Table</translation>
    </message>
    <message>
        <source>表を保存...</source>
        <translation>Save Table...</translation>
    </message>
    <message>
        <source>再読込できませんでした: %1</source>
        <translation>Could not reload: %1</translation>
    </message>
    <message>
        <source>%1 チャンネル, %2 kHz, %3 点 (%4 ms)</source>
        <translation>%1 channels, %2 kHz, %3 samples (%4 ms)</translation>
    </message>
    <message>
        <source>電圧 (V)</source>
        <translation>Voltage (V)</translation>
    </message>
</context>
<context>
    <name>kelm::SettingsDialog</name>
    <message>
        <source>環境設定</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>測定条件</source>
        <translation>Measurement</translation>
    </message>
    <message>
        <source>サンプルレート(kHz)</source>
        <translation>Sample rate (kHz)</translation>
    </message>
    <message>
        <source>測定ループ回数(1-127)</source>
        <translation>Loop count (1-127)</translation>
    </message>
    <message>
        <source>メモリブロック開始アドレス</source>
        <translation>Memory block start</translation>
    </message>
    <message>
        <source>メモリブロック終了アドレス</source>
        <translation>Memory block end</translation>
    </message>
    <message>
        <source>測定データ数</source>
        <translation>Samples</translation>
    </message>
    <message>
        <source>測定時間(ms)</source>
        <translation>Recording time (ms)</translation>
    </message>
    <message>
        <source>入出力設定</source>
        <translation>Inputs</translation>
    </message>
    <message>
        <source>CH A入力許可</source>
        <translation>Enable CH A input</translation>
    </message>
    <message>
        <source>CH B入力許可</source>
        <translation>Enable CH B input</translation>
    </message>
    <message>
        <source>設定完了</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>キャンセル</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>kelm::SpectrumView</name>
    <message>
        <source>ハン窓</source>
        <translation>Hann</translation>
    </message>
    <message>
        <source>矩形窓</source>
        <translation>Rectangular</translation>
    </message>
    <message>
        <source>対数周波数軸</source>
        <translation>Log frequency axis</translation>
    </message>
    <message>
        <source>周波数 (Hz)</source>
        <translation>Frequency (Hz)</translation>
    </message>
    <message>
        <source>振幅 (dB, 1 カウント基準)</source>
        <translation>Magnitude (dB re 1 count)</translation>
    </message>
    <message>
        <source>窓関数</source>
        <translation>Window</translation>
    </message>
    <message>
        <source>振幅 (dBV, 1 V 基準)</source>
        <translation>Amplitude (dBV, re 1 V)</translation>
    </message>
</context>
<context>
    <name>kelm::UnitsSwitch</name>
    <message>
        <source>電圧で表示</source>
        <translation>Show volts</translation>
    </message>
    <message>
        <source>%1 kHz の校正（%2）</source>
        <translation>%1 kHz calibration (%2)</translation>
    </message>
    <message>
        <source>%1 kHz の校正がないため、値はカウントです</source>
        <translation>No calibration at %1 kHz: values are in counts</translation>
    </message>
    <message>
        <source>kelm calibrate set --output-volts と kelm calibrate inputs で校正すると電圧で表示します</source>
        <translation>Calibrate with kelm calibrate set --output-volts and kelm calibrate inputs to show volts</translation>
    </message>
    <message>
        <source>校正ファイル %1 を使えません: %2</source>
        <translation>The calibration file %1 cannot be used: %2</translation>
    </message>
</context>
</TS>
