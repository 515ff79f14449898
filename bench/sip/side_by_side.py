"""Side-by-side measurement of our SIP component and baresip (see side-by-side)."""
import json, os, shutil, threading, select, socket, statistics, subprocess, sys, tempfile, time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from benchkit import HZ, cpu_percent, cpu_seconds, rss_mb  # noqa: E402,F401

SETTLE, WINDOW = 3, 30


# The sound of a baresip: its source and the modules it needs beyond G.711
# and ALSA. By default a 440 Hz tone, so that every call carries sound.
TONE = ("audio_source ausine,440\nausrc_srate 48000\nausrc_channels 2\n", ("ausine.so",))


def baresip_config(folder, user, sip_port, ctrl_port, answer, regint=600, outbound=None, sound=TONE,
                   rtp_port=None, mediaenc=None, codecs="PCMU"):
    """codecs: the account's audio_codecs, in baresip's names.
    mediaenc: None for plain RTP, or baresip's name of an encryption
    ("srtp" offered and taken, "srtp-mand" required), with its module."""
    os.makedirs(folder, exist_ok=True)
    source, modules = sound
    if mediaenc:
        modules = (*modules, "srtp.so")
    rtp = f"rtp_ports {rtp_port}-{rtp_port + 1}\n" if rtp_port else ""
    extra = "".join(f"module {m}\n" for m in modules)
    open(os.path.join(folder, "config"), "w").write(f"""poll_method epoll
sip_listen 127.0.0.1:{sip_port}
net_interface 127.0.0.1
dns_server 127.0.0.1:53
ctrl_tcp_listen 127.0.0.1:{ctrl_port}
{rtp}audio_player alsa,default
{source}module_path /usr/lib/baresip/modules
module g711.so
module alsa.so
{extra}module_app account.so
module_app menu.so
module_app ctrl_tcp.so
""")
    open(os.path.join(folder, "accounts"), "w").write(
        f"<sip:{user}@127.0.0.1>;auth_pass=pw{user};answermode={answer};regint={regint};audio_codecs={codecs}"
        + (f';outbound="{outbound}"' if outbound else "") + (f";mediaenc={mediaenc}" if mediaenc else "")
        + "\n")


class Control:
    """baresip's ctrl_tcp: JSON netstrings."""

    def __init__(self, port):
        for _ in range(100):
            try:
                self.sock = socket.create_connection(("127.0.0.1", port))
                break
            except OSError:
                time.sleep(0.01)
        self.buf = b""

    def send(self, command, params=""):
        data = json.dumps({"command": command, "params": params, "token": "b"}).encode()
        self.sock.sendall(str(len(data)).encode() + b":" + data + b",")

    def wait(self, kind, timeout=10):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            while b":" in self.buf:
                head, rest = self.buf.split(b":", 1)
                n = int(head)
                if len(rest) < n + 1:
                    break
                msg, self.buf = json.loads(rest[:n]), rest[n + 1:]
                if msg.get("event") and msg.get("type") == kind:
                    return time.monotonic()
            r, _, _ = select.select([self.sock], [], [], 0.05)
            if r:
                self.buf += self.sock.recv(65536)
        raise RuntimeError(f"no {kind}")


class Agent:
    """Our component, driven over stdin/stdout; options as bench_sip_agent
    takes them."""

    def __init__(self, program, options=()):
        self.t0 = time.monotonic()
        self.proc = subprocess.Popen([program, *options], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.lines, self.partial = [], b""

    def wait(self, word, timeout=10):
        """The time the first line since the last one waited for that starts
        with word was read. Lines are read straight from the pipe: several
        printed at once are all seen (a buffered reader would hide the later
        ones from select)."""
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            while self.lines:
                if self.lines.pop(0).startswith(word):
                    return time.monotonic()
            r, _, _ = select.select([self.proc.stdout], [], [], 0.05)
            if r:
                data = os.read(self.proc.stdout.fileno(), 65536)
                if not data:
                    raise RuntimeError(f"agent ended before {word} (exit {self.proc.wait()})")
                *complete, self.partial = (self.partial + data).split(b"\n")
                self.lines += [line.decode() for line in complete]
        raise RuntimeError(f"no {word}")

    def send(self, line):
        self.proc.stdin.write(line + "\n")
        self.proc.stdin.flush()

    def stop(self):
        self.send("quit")
        try:
            self.proc.wait(10)
        except subprocess.TimeoutExpired:
            self.proc.kill()


def measure_ours(program, manual, auto):
    r = {}
    agent = Agent(program)
    r["start_to_registered_ms"] = (agent.wait("REGISTERED") - agent.t0) * 1000
    time.sleep(SETTLE)
    r["rss_idle_mb"] = rss_mb(agent.proc.pid)
    r["cpu_idle_pct"] = cpu_percent(agent.proc.pid, WINDOW)
    t = time.monotonic()
    agent.send(f"dial sip:{manual}@127.0.0.1")
    r["invite_to_180_ms"] = (agent.wait("RINGING") - t) * 1000
    agent.send("hangup")
    time.sleep(1)
    t = time.monotonic()
    agent.send(f"dial sip:{auto}@127.0.0.1")
    r["invite_to_connected_ms"] = (agent.wait("CONNECTED") - t) * 1000
    time.sleep(SETTLE)
    r["rss_call_mb"] = rss_mb(agent.proc.pid)
    r["cpu_call_pct"] = cpu_percent(agent.proc.pid, WINDOW)
    agent.send("hangup")
    agent.stop()
    return r


def measure_baresip(manual, auto, folder):
    r = {}
    baresip_config(folder, "1001", 5070, 4450, "manual")
    t0 = time.monotonic()
    proc = subprocess.Popen(["baresip", "-f", folder], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    # Its console reports the registration ("... 200 OK ...") before the
    # control port can be connected.
    registered = None
    end = time.monotonic() + 10
    while registered is None and time.monotonic() < end:
        r_, _, _ = select.select([proc.stdout], [], [], 0.05)
        if r_:
            line = proc.stdout.readline()
            if b"200 OK" in line:
                registered = time.monotonic()
    if registered is None:
        raise RuntimeError("baresip did not register")
    r["start_to_registered_ms"] = (registered - t0) * 1000
    threading.Thread(target=lambda: [None for _ in proc.stdout], daemon=True).start()
    ctl = Control(4450)
    time.sleep(SETTLE)
    r["rss_idle_mb"] = rss_mb(proc.pid)
    r["cpu_idle_pct"] = cpu_percent(proc.pid, WINDOW)
    t = time.monotonic()
    ctl.send("dial", f"sip:{manual}@127.0.0.1")
    r["invite_to_180_ms"] = (ctl.wait("CALL_RINGING") - t) * 1000
    ctl.send("hangup")
    time.sleep(1)
    t = time.monotonic()
    ctl.send("dial", f"sip:{auto}@127.0.0.1")
    r["invite_to_connected_ms"] = (ctl.wait("CALL_ESTABLISHED") - t) * 1000
    time.sleep(SETTLE)
    r["rss_call_mb"] = rss_mb(proc.pid)
    r["cpu_call_pct"] = cpu_percent(proc.pid, WINDOW)
    ctl.send("hangup")
    proc.terminate()
    proc.wait(10)
    return r


def main():
    root, reps = sys.argv[1], int(sys.argv[2])
    agent = os.path.join(root, "build", "bench", "bench_sip_agent")
    work = tempfile.mkdtemp()
    peers = []
    for user, port, ctrl, mode in (("1002", 5072, 4442, "manual"), ("1003", 5082, 4443, "auto")):
        folder = os.path.join(work, user)
        baresip_config(folder, user, port, ctrl, mode)
        peers.append(subprocess.Popen(["baresip", "-f", folder], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        Control(ctrl)  # up and listening; registration follows within milliseconds
    time.sleep(2)
    ours, theirs = [], []
    for i in range(reps):
        ours.append(measure_ours(agent, "1002", "1003"))
        time.sleep(1)
        theirs.append(measure_baresip("1002", "1003", os.path.join(work, f"self{i}")))
        time.sleep(1)
    for p in peers:
        p.terminate()
        p.wait(10)
    shutil.rmtree(work, ignore_errors=True)
    print(f"{'figure':28} {'ours':>10} {'baresip':>10} {'ours/theirs':>12}   (medians of {reps})")
    for key in ours[0]:
        a = statistics.median(r[key] for r in ours)
        b = statistics.median(r[key] for r in theirs)
        print(f"{key:28} {a:10.2f} {b:10.2f} {a / b if b else float('nan'):12.2f}")


if __name__ == "__main__":
    main()
