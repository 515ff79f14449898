"""The audio path of the phone beside the plainest liblinphone client and
baresip, against one Kamailio (see path-side-by-side)."""
import argparse, os, shutil, signal, statistics, subprocess, sys, tempfile, time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "sip"))
from side_by_side import Control, baresip_config  # noqa: E402
from startup_side_by_side import Wire, Phone, Minimal, Baresip, registered, sent_by  # noqa: E402
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from benchkit import launch, median, percentile, run_and_report, table as runs_table  # noqa: E402

PEER_NUMBER = "1002"
RELAY_PREFIX = "7"          # the registrar sends the media of 7<number> through the relay
RATE = 16000                # the recordings' sample rate
PERIOD_MS, MAX_DELAY_MS = 750, 700
SPEECH = ("The quick brown fox jumps over the lazy dog. Please hold the line while I check "
          "your account number, four five seven two, and the date of your last payment.")
SEED = 2024
SCENARIOS = [  # key, loss %, burst length, jitter ms
    ("clean", 0, 1, 0),
    ("loss", 5, 1, 0),
    ("burst", 5, 3, 40),
]
# The wideband codecs: key, the phone's name, baresip's name, and whether
# the call is measured for latency and under loss as well (Opus, set
# against PCMU) or only clean (G.722: its packets are all one length, and
# the relay cannot find where a sentence starts in them).
WIDEBAND = [("opus", "OPUS", "opus/48000/2", True), ("g722", "G722", "g722/16000/1", False)]
# RTP ports, all 1xxxx: the registrar moves them to 2xxxx for the relay.
RTP_PORTS = {"phone": 12000, "minimal": 16000, "baresip": 14000, "peer": 14010}


# ---- Sound devices ---------------------------------------------------------------

def pactl(*args):
    return subprocess.run(["pactl"] + list(args), check=True, capture_output=True, text=True).stdout.strip()


class Devices:
    """The probe sink and the remapped microphones and speakers of both sides."""

    def __init__(self):
        self.modules = []
        self.load("module-null-sink", "sink_name=probe", "channels=4", "channel_map=aux0,aux1,aux2,aux3",
                  "sink_properties=device.description=BenchProbe")
        for side, mic, spk in (("dut", "aux0", "aux1"), ("far", "aux2", "aux3")):
            self.load("module-remap-sink", f"sink_name={side}_feed", "master=probe", "channels=1",
                      "channel_map=mono", f"master_channel_map={mic}", "remix=no",
                      f"sink_properties=device.description=Bench{side.title()}Feed")
            self.load("module-remap-source", f"source_name={side}_mic", "master=probe.monitor", "channels=1",
                      "channel_map=mono", f"master_channel_map={mic}", "remix=no",
                      f"source_properties=device.description=Bench{side.title()}Mic")
            self.load("module-remap-sink", f"sink_name={side}_spk", "master=probe", "channels=1",
                      "channel_map=mono", f"master_channel_map={spk}", "remix=no",
                      f"sink_properties=device.description=Bench{side.title()}Speaker")

        # A null sink with no stream that asks for a short latency renders
        # in blocks of up to two seconds, and its monitor hands them over
        # just as late: a program that starts a capture stream mid-block
        # hears nothing until the block ends. A sound card delivers every
        # few milliseconds; this reader keeps the probe doing the same for
        # the whole run, between the recordings as well.
        self.pace = subprocess.Popen(["parecord", "--device=probe.monitor", "--latency-msec=10",
                                      "--file-format=raw", "/dev/null"], stderr=subprocess.DEVNULL)

    def load(self, *args):
        self.modules.append(pactl("load-module", *args))

    def loop_back(self, attenuation_db):
        """The program's speaker heard by its microphone, attenuated."""
        index = pactl("load-module", "module-loopback", "source=dut_spk.monitor", "sink=dut_feed",
                      "latency_msec=20", "source_dont_move=true", "sink_dont_move=true")
        time.sleep(0.5)
        # The loopback's own stream into the program's microphone (the only
        # one a loopback plays; the listing names its driver, not its module).
        for line in pactl("list", "short", "sink-inputs").splitlines():
            fields = line.split()
            if len(fields) > 3 and fields[3] == "module-loopback.c":
                pactl("set-sink-input-volume", fields[0], f"{-attenuation_db}dB")
        return index

    def unload(self, index):
        subprocess.run(["pactl", "unload-module", index], capture_output=True)

    def close(self):
        self.pace.terminate()
        self.pace.wait(10)
        for index in reversed(self.modules):
            self.unload(index)


class Recording:
    """The probe's four channels, recorded while the context is open."""

    def __init__(self, path):
        self.path = path

    def __enter__(self):
        self.proc = subprocess.Popen(["parecord", "--device=probe.monitor", "--channels=4",
                                      "--channel-map=aux0,aux1,aux2,aux3", f"--rate={RATE}",
                                      "--format=s16le", "--file-format=wav", "--latency-msec=20", self.path],
                                     stderr=subprocess.DEVNULL)  # WAV has no words for aux channels
        time.sleep(0.5)
        return self

    def __exit__(self, *exc):
        time.sleep(1.0)  # the last sound's way through the call
        self.proc.send_signal(signal.SIGINT)
        self.proc.wait(10)


def play(device, path):
    return subprocess.Popen(["paplay", f"--device={device}", path])


# ---- The programs ------------------------------------------------------------------

# The PulseAudio device of the environment (see pulse_env), and baresip's own
# packet-loss concealment.
PULSE_SOUND = ("audio_source alsa,default\n", ("plc.so",))
WIDEBAND_SOUND = (PULSE_SOUND[0], PULSE_SOUND[1] + ("opus.so", "g722.so"))


def baresip_audio_config(folder, user, sip_port, ctrl_port, rtp_port, answer, regint, outbound=None,
                         codecs=None, settings=""):
    """baresip with its sound through PulseAudio, PCMU only unless codecs
    names others (with their modules loaded); settings: more lines of its
    configuration."""
    if codecs is None:
        baresip_config(folder, user, sip_port, ctrl_port, answer, regint, outbound,
                       (PULSE_SOUND[0] + settings, PULSE_SOUND[1]), rtp_port)
    else:
        baresip_config(folder, user, sip_port, ctrl_port, answer, regint, outbound,
                       (WIDEBAND_SOUND[0] + settings, WIDEBAND_SOUND[1]), rtp_port, codecs=codecs)


def pulse_env(side):
    return dict(os.environ, PULSE_SOURCE=f"{side}_mic", PULSE_SINK=f"{side}_spk")


class AudioPhone(Phone):
    SETTINGS = [s for s in Phone.SETTINGS if not s.startswith("ADVANCED/EnableEchoNoiseCancellation")] + [
        "AUDIO/DeviceIn=BenchDutMic", "AUDIO/DeviceOut=BenchDutSpeaker", "AUDIO/DeviceRing=BenchDutSpeaker",
        # Both volume sliders at the top: unit gain, as the other two play
        # and capture (half way is about 18 dB down each way).
        "APP/MIC_VOL=10", "APP/SPK_VOL=10",
    ]

    def set_echo_canceller(self, on):
        subprocess.run([self.bench.program("bench/bench_phone_settings"),
                        f"ADVANCED/EnableEchoNoiseCancellation={on}"], env=self.env, check=True)

    def set_codec(self, name):
        """The one codec the phone offers, by its name in the settings."""
        subprocess.run([self.bench.program("bench/bench_phone_settings"), f"CODECS/CODEC_1={name}"],
                       env=self.env, check=True)

    def start_registered(self):
        self.start()
        self.window_shown_at()


class AudioMinimal(Minimal):
    def start(self):
        self.proc = launch([self.bench.program("bench/bench_linphone_minimal"), self.number, "pw" + self.number,
                            "127.0.0.1", str(self.port), "BenchDutMic", "BenchDutSpeaker",
                            str(RTP_PORTS["minimal"])], self.env, self.stamp,
                           stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, text=True)

    def target(self, number):
        return f"sip:{number}@127.0.0.1"


class AudioBaresip(Baresip):
    def __init__(self, bench):
        super(Baresip, self).__init__(bench)
        self.folder = os.path.join(bench.work, "baresip")
        self.set_codec(None)

    def set_codec(self, codecs):
        """The codecs baresip offers (None: PCMU, as configured at first)."""
        baresip_audio_config(self.folder, self.number, self.port, self.ctrl, RTP_PORTS["baresip"], "manual", 600,
                             outbound="sip:127.0.0.1", codecs=codecs)

    def start(self):
        self.proc = launch(["baresip", "-f", self.folder], pulse_env("dut"), self.stamp,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.control = None

    def target(self, number):
        return f"sip:{number}@127.0.0.1"


def phone_target(number):
    return number


class AudioPeer:
    """The baresip at the far end: answers at once, hangs up when told; it
    takes PCMU, Opus or G.722, whichever the program offers, and asks for
    Opus's in-band error correction (useinbandfec=1), as WebRTC ends and
    most softphones do."""

    def __init__(self, work):
        folder = os.path.join(work, "peer")
        baresip_audio_config(folder, PEER_NUMBER, 5082, 4443, RTP_PORTS["peer"], "auto", 600,
                             codecs=",".join(["PCMU"] + [b for _, _, b, _ in WIDEBAND]),
                             settings="opus_inbandfec yes\n")
        self.proc = subprocess.Popen(["baresip", "-f", folder], env=pulse_env("far"),
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.control = Control(4443)

    def stop(self):
        self.proc.terminate()
        self.proc.wait(10)


class Relay:
    def __init__(self, program, loss, burst, jitter):
        # The peer's port first: what it receives follows the peer's pattern.
        ports = [str(RTP_PORTS["peer"])] + [str(p) for name, p in RTP_PORTS.items() if name != "peer"]
        self.proc = subprocess.Popen([program, str(SEED), str(loss), str(burst), str(jitter)] + ports,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        if self.proc.stdout.readline().strip() != "READY":
            raise RuntimeError("the relay did not start: " + self.proc.stderr.read())

    def stop(self):
        self.proc.terminate()
        _, counts = self.proc.communicate(timeout=10)
        return counts.strip()


# ---- The bench --------------------------------------------------------------------------

FIGURES = [  # key, label, unit, better
    ("lat_out", "mouth-to-ear, program → peer, median", "ms", "lower"),
    ("lat_out_p95", "mouth-to-ear, program → peer, p95", "ms", "lower"),
    ("lat_in", "mouth-to-ear, peer → program, median", "ms", "lower"),
    ("lat_in_p95", "mouth-to-ear, peer → program, p95", "ms", "lower"),
    ("clean_out", "speech score, no loss, program → peer", "", "higher"),
    ("clean_in", "speech score, no loss, peer → program", "", "higher"),
    ("loss_out", "speech score, 5 % loss, program → peer", "", "higher"),
    ("loss_in", "speech score, 5 % loss, peer → program", "", "higher"),
    ("burst_out", "speech score, bursts of 3 + 0–40 ms jitter, program → peer", "", "higher"),
    ("burst_in", "speech score, bursts of 3 + 0–40 ms jitter, peer → program", "", "higher"),
    ("hb_out", "upper band (4–8 kHz) arriving, no loss, program → peer", "", "higher"),
    ("hb_in", "upper band (4–8 kHz) arriving, no loss, peer → program", "", "higher"),
    ("echo_on", "echo returned to the peer, canceller on", "dB", "lower"),
    ("echo_off", "echo returned to the peer, canceller off", "dB", "lower"),
]


# The wideband rows: the same figures over each wideband codec.
WIDEBAND_FIGURES = [(f"{codec}_{key}", f"{codec_label}: {label}", unit, better)
                    for codec, codec_label, _, full in WIDEBAND
                    for key, label, unit, better in FIGURES
                    if not key.startswith("echo") and (full or key.startswith(("clean", "hb")))] + [
    # The phone's canceller again with the devices at Opus's 48 kHz.
    ("opus_echo_on", "Opus: echo returned to the peer, canceller on", "dB", "lower"),
]
# Opus set against PCMU, each program's own.
VERSUS = [key for key, _, _, _ in FIGURES if not key.startswith("echo")]


class Bench:
    def __init__(self, root, options):
        self.root, self.options = root, options
        self.work = tempfile.mkdtemp(prefix="qel-audio-bench.")
        self.raw = os.path.join(root, "build", "audio-path")
        os.makedirs(self.raw, exist_ok=True)
        self.wire = Wire()
        self.devices = Devices()
        self.peer = AudioPeer(self.work)
        self.wire.first(registered(5082), 0)
        self.phone, self.minimal, self.baresip = AudioPhone(self), AudioMinimal(self), AudioBaresip(self)
        self.clients = [c for c in (self.phone, self.minimal, self.baresip)
                        if not options.only or c.name in options.only]
        self.chirps = os.path.join(self.work, "chirps.wav")
        subprocess.run([self.program("bench/bench_audio_probe"), "chirps", self.chirps, str(RATE),
                        str(options.latency_seconds), str(PERIOD_MS)], check=True)
        self.speech = os.path.join(self.work, "speech.wav")
        subprocess.run(["espeak-ng", "-v", "en", "-s", "150", "-w", self.speech, SPEECH], check=True)

    def program(self, path):
        return os.path.join(self.root, "build", path)

    def probe(self, *args):
        return subprocess.run([self.program("bench/bench_audio_probe")] + [str(a) for a in args],
                              check=True, capture_output=True, text=True).stdout.split()

    def start(self, c):
        since = time.time()
        if isinstance(c, AudioPhone):
            c.start_registered()
        else:
            c.start()
        self.wire.first(registered(c.port), since, timeout=20)
        time.sleep(1)

    def place(self, c, number):
        """Dials until the client's INVITE leaves and the peer answers."""
        target = phone_target(number) if isinstance(c, AudioPhone) else c.target(number)
        for _ in range(3):
            since = time.time()
            c.dial(target)
            try:
                self.wire.first(sent_by(c.port, "INVITE"), since, timeout=4)
                break
            except RuntimeError:
                pass
        else:
            raise RuntimeError(f"the {c.name} did not dial")
        self.peer.control.wait("CALL_ESTABLISHED", 20)
        time.sleep(2)  # media flowing, jitter buffers settled

    def hang_up(self):
        self.peer.control.send("hangup")
        self.peer.control.wait("CALL_CLOSED")
        time.sleep(1)

    def file(self, run, c, what):
        return os.path.join(self.raw, f"run{run}-{c.name}-{what}.wav")

    def latency(self, c, run, r, prefix=""):
        self.place(c, PEER_NUMBER)
        path = self.file(run, c, prefix + "latency")
        with Recording(path):
            players = [play("dut_feed", self.chirps), play("far_feed", self.chirps)]
            for p in players:
                p.wait()
        self.hang_up()
        for key, sent, got in (("lat_out", 0, 3), ("lat_in", 2, 1)):
            delays = [float(d) for d in self.probe("latency", path, sent, got, PERIOD_MS, MAX_DELAY_MS)]
            r[prefix + key + "_found"] = len(delays)
            if len(delays) >= 5:
                r[prefix + key] = statistics.median(delays)
                r[prefix + key + "_p95"] = percentile(delays, 0.95)

    def speech_scores(self, c, run, r, prefix="", scenarios=SCENARIOS):
        for key, loss, burst, jitter in scenarios:
            relay = Relay(self.program("bench/bench_audio_relay"), loss, burst, jitter)
            try:
                self.place(c, RELAY_PREFIX + PEER_NUMBER)
                for direction, feed, sent, got in (("out", "dut_feed", 0, 3), ("in", "far_feed", 2, 1)):
                    path = self.file(run, c, f"{prefix}{key}-{direction}")
                    with Recording(path):
                        play(feed, self.speech).wait()
                    r[f"{prefix}{key}_{direction}"] = float(self.probe("speech", path, sent, got)[0])
                    if key == "clean":
                        r[f"{prefix}hb_{direction}"] = float(self.probe("highband", path, sent, got)[0])
                self.hang_up()
            finally:
                r[f"{prefix}{key}_relay"] = relay.stop()

    def wideband(self, c, run, r):
        """The wideband rows: the program restarted with one codec at a time."""
        for codec, phone_name, baresip_name, full in WIDEBAND:
            c.set_codec(phone_name if isinstance(c, AudioPhone) else baresip_name)
            self.start(c)
            try:
                if full:
                    self.latency(c, run, r, codec + "_")
                    self.speech_scores(c, run, r, codec + "_")
                    if codec == "opus" and isinstance(c, AudioPhone):
                        self.echo(c, run, r, "opus_echo_on")
                else:
                    self.speech_scores(c, run, r, codec + "_", SCENARIOS[:1])
            finally:
                c.stop()
                c.set_codec("G711 U-LAW" if isinstance(c, AudioPhone) else None)

    def echo(self, c, run, r, key):
        """What comes back to the peer of its own sentence, in dB."""
        self.place(c, PEER_NUMBER)
        loop = self.devices.loop_back(10)
        try:
            time.sleep(1)
            path = self.file(run, c, key)
            with Recording(path):
                play("far_feed", self.speech).wait()
        finally:
            self.devices.unload(loop)
        self.hang_up()
        # The first seconds let a canceller converge, as in any call.
        r[key] = float(self.probe("level", path, 3)[0]) - float(self.probe("level", path, 2)[0])

    def run_once(self, run):
        results = {}
        for c in self.clients:
            r = results[c.name] = {}
            self.start(c)
            self.latency(c, run, r)
            self.speech_scores(c, run, r)
            if self.options.wideband:
                pass  # the echo rows are PCMU's alone
            elif isinstance(c, AudioBaresip):
                self.echo(c, run, r, "echo_off")
            else:
                self.echo(c, run, r, "echo_on")
            c.stop()
            if isinstance(c, AudioPhone) and not self.options.wideband:
                c.set_echo_canceller(False)
                self.start(c)
                try:
                    self.echo(c, run, r, "echo_off")
                finally:
                    c.stop()
                    c.set_echo_canceller(True)
            if not isinstance(c, AudioMinimal):
                self.wideband(c, run, r)
            print(f"  {c.name}: " + ", ".join(f"{k} {v:.3g}" if isinstance(v, float) else f"{k} {v}"
                                              for k, v in r.items() if not k.endswith("_relay")), flush=True)
        return results

    def stop(self, keep_files):
        for c in self.clients:
            if c.proc is not None and c.proc.poll() is None:
                c.stop()
        self.peer.stop()
        self.devices.close()
        if keep_files:
            with open(os.path.join(self.work, "wire.log"), "w") as log:
                for m in self.wire.messages:
                    log.write(f"{m.at:.6f} {m.sport}→{m.dport} {m.first} [{m.headers.get('call-id', '')}]\n")
            print(f"the run's files (wire.log, phone.log, homes) are kept in {self.work}", file=sys.stderr)
        else:
            shutil.rmtree(self.work, ignore_errors=True)


def table(runs):
    def cell(value, unit):
        if value is None:
            return "–"
        return f"{value:.3f}" if unit == "" else f"{value:.1f} {unit}"

    def ratio(a, b, unit):
        # Levels in dB are compared as a difference, not a ratio.
        if a is None or b is None:
            return "–"
        if unit == "dB":
            return f"{a - b:+.1f} dB"
        return "–" if b == 0 else f"{a / b:.2f}×"
    figures = [(key, f"{label} ({better} is better)", unit) for key, label, unit, better in FIGURES + WIDEBAND_FIGURES]
    lines = [runs_table(runs, figures, cell, ratio), "",
             "Opus against PCMU, each program's own calls (medians):", "",
             "| Figure | phone, Opus | phone, PCMU | phone Opus / PCMU | baresip, Opus | baresip, PCMU "
             "| baresip Opus / PCMU |", "|---|---|---|---|---|---|---|"]
    for key, label, unit, better in FIGURES:
        if key not in VERSUS:
            continue
        cells = []
        for name in ("phone", "baresip"):
            opus, pcmu = median(runs, name, "opus_" + key), median(runs, name, key)
            cells += [cell(opus, unit), cell(pcmu, unit), ratio(opus, pcmu, unit)]
        lines.append(f"| {label} ({better} is better) | " + " | ".join(cells) + " |")
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("root")
    parser.add_argument("--quick", action="store_true")
    parser.add_argument("--only", type=lambda names: names.split(","), default=[],
                        help="the programs to measure, e.g. phone or phone,baresip (while tuning one)")
    parser.add_argument("--wideband", action="store_true",
                        help="only the wideband rows and the PCMU calls they are set against (no echo rows)")
    options = parser.parse_args()
    options.runs = 1 if options.quick else 3
    options.latency_seconds = 10 if options.quick else 32
    bench = Bench(options.root, options)
    run_and_report(bench, options.runs, bench.run_once,
                   os.path.join(options.root, "build", "audio-path-side-by-side.json"), table,
                   f" (recordings in {bench.raw})")

if __name__ == "__main__":
    main()
