"""Start-up, memory and idle cost of the phone beside the plainest liblinphone
client and baresip, against one Kamailio (see startup-side-by-side)."""
import argparse, ctypes, os, shutil, socket, struct, subprocess, sys, tempfile, threading, time

from side_by_side import Control, baresip_config
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from benchkit import cpu_seconds, launch, read_stamp, run_and_report, table as runs_table  # noqa: E402,F401

REGISTRAR = 5060
ANSWERER_NUMBER = "1002"

# ---- The wire ---------------------------------------------------------------

ETH_P_IP = 0x0800
SO_ATTACH_FILTER = 26
SO_TIMESTAMPNS = 35
# Classic BPF on the IP header: UDP, not a fragment, source or destination
# port 5060; everything else (RTP above all) stays in the kernel.
SIP_FILTER = [
    (0x30, 0, 0, 9), (0x15, 0, 8, 17), (0x28, 0, 0, 6), (0x45, 6, 0, 0x1FFF), (0xB1, 0, 0, 0),
    (0x48, 0, 0, 0), (0x15, 2, 0, REGISTRAR), (0x48, 0, 0, 2), (0x15, 0, 1, REGISTRAR),
    (0x06, 0, 0, 0xFFFF), (0x06, 0, 0, 0),
]


class Message:
    """One SIP datagram to or from the registrar, stamped by the kernel."""

    def __init__(self, at, sport, dport, text):
        self.at, self.sport, self.dport = at, sport, dport
        lines = text.split("\r\n")
        self.first = lines[0]
        self.headers = {}
        for line in lines[1:]:
            if not line:
                break
            name, _, value = line.partition(":")
            self.headers.setdefault(name.strip().lower(), value.strip())

    def is_request(self, method):
        return self.first.startswith(method + " ")

    def is_response(self, code, method):
        return (self.first.startswith(f"SIP/2.0 {code} ")
                and self.headers.get("cseq", "").endswith(" " + method))


class Wire:
    """Every SIP message through the registrar on lo, with the kernel's
    wall-clock stamp of the moment it went through lo (seen once, as received)."""

    def __init__(self):
        self.sock = socket.socket(socket.AF_PACKET, socket.SOCK_DGRAM, socket.htons(ETH_P_IP))
        code = b"".join(struct.pack("HBBI", *op) for op in SIP_FILTER)
        self.code = ctypes.create_string_buffer(code)
        self.sock.setsockopt(socket.SOL_SOCKET, SO_ATTACH_FILTER,
                             struct.pack("HL", len(SIP_FILTER), ctypes.addressof(self.code)))
        self.sock.setsockopt(socket.SOL_SOCKET, SO_TIMESTAMPNS, 1)
        self.sock.bind(("lo", ETH_P_IP))
        self.messages, self.lock, self.arrived = [], threading.Lock(), threading.Condition()
        threading.Thread(target=self._listen, daemon=True).start()

    def _listen(self):
        while True:
            data, ancillary, _, _ = self.sock.recvmsg(65535, 64)
            at = time.time()
            for level, kind, value in ancillary:
                if level == socket.SOL_SOCKET and kind == SO_TIMESTAMPNS:
                    seconds, nanos = struct.unpack("qq", value[:16])
                    at = seconds + nanos / 1e9
            header = (data[0] & 0x0F) * 4
            sport, dport = struct.unpack("!HH", data[header:header + 4])
            text = data[header + 8:].decode("utf-8", "replace")
            with self.arrived:
                self.messages.append(Message(at, sport, dport, text))
                self.arrived.notify_all()

    def first(self, test, since, timeout=15):
        """The first message since the given time that passes the test."""
        end = time.monotonic() + timeout
        seen = 0
        with self.arrived:
            while True:
                for m in self.messages[seen:]:
                    if m.at >= since and test(m):
                        return m
                seen = len(self.messages)
                left = end - time.monotonic()
                if left <= 0:
                    raise RuntimeError("not seen on the wire")
                self.arrived.wait(left)


def sent_by(port, method):
    return lambda m: m.sport == port and m.dport == REGISTRAR and m.is_request(method)


def registered(port):
    return lambda m: (m.sport == REGISTRAR and m.dport == port and m.is_response(200, "REGISTER"))


# ---- What is read from /proc -----------------------------------------------

def memory_mb(pid):
    """RSS, PSS and private dirty memory in MB."""
    values = {}
    for line in open(f"/proc/{pid}/smaps_rollup"):
        name, _, rest = line.partition(":")
        if name in ("Rss", "Pss", "Private_Dirty"):
            values[name] = int(rest.split()[0]) / 1024
    return values["Rss"], values["Pss"], values["Private_Dirty"]


def cpu_percent_together(pids, seconds):
    """Each process's share of one core over the same window."""
    before, t0 = [cpu_seconds(p) for p in pids], time.monotonic()
    time.sleep(seconds)
    elapsed = time.monotonic() - t0
    return [100.0 * (cpu_seconds(p) - b) / elapsed for p, b in zip(pids, before)]


class Together:
    """Runs one function per client in threads; join() raises what any raised."""

    def __init__(self, function, argument_lists):
        self.errors = []
        self.threads = [threading.Thread(target=self._run, args=(function, args)) for args in argument_lists]
        for t in self.threads:
            t.start()

    def _run(self, function, args):
        try:
            function(*args)
        except Exception as error:  # handed to join()
            self.errors.append(error)

    def join(self):
        for t in self.threads:
            t.join()
        if self.errors:
            raise self.errors[0]


# ---- The three clients --------------------------------------------------------

class Client:
    """A program under test: its SIP port, how it starts, dials and stops."""
    name, port = "", 0
    proc = None

    def __init__(self, bench):
        self.bench = bench
        self.stamp = os.path.join(bench.work, f"{self.name}.start")

    def start(self):
        """Starts the program; the previous start's stamp is gone."""
        raise NotImplementedError

    def dial(self, target):
        raise NotImplementedError

    def target(self, answerer):
        """What this client dials to reach its answerer: its address."""
        return f"sip:{ANSWERER_NUMBER}@127.0.0.1:{answerer.port}"

    def stop(self):
        self.proc.terminate()
        self.wait_for_end()

    def wait_for_end(self):
        try:
            self.proc.wait(10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()

    def started_at(self):
        return read_stamp(self.stamp)

    @property
    def pid(self):
        return self.proc.pid


class Phone(Client):
    """The real phone on the private display, provisioned to register at start."""
    name, port, number = "phone", 5070, "1001"
    SETTINGS = [
        "SIP/SIPName=1001", "SIP/SIPAuthLogin=1001", "SIP/SIPAuthPassword=pw1001",
        "SIP/SIPDomain=127.0.0.1", "SIP/SIPProxy=127.0.0.1", "SIP/RegisterToProxy=True",
        "SIP/SIPExpire=600", "NETWORK/SIPPort=5070", "NETWORK/RTPPort=12000",
        "CODECS/CODEC_1=G711 U-LAW", "ADVANCED/EnableEchoNoiseCancellation=False",
        "URLREQUEST/Enabled=True",
    ]

    def __init__(self, bench):
        super().__init__(bench)
        home = os.path.join(bench.work, "phone-home")
        self.env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"),
                        XDG_DATA_HOME=os.path.join(home, "data"), QT_QPA_PLATFORM="xcb", LC_ALL="C.UTF-8")
        subprocess.run([bench.program("bench/bench_phone_settings")] + self.SETTINGS, env=self.env, check=True)
        self.log = open(os.path.join(bench.work, "phone.log"), "ab")
        # Started through a link of another name: on a shared machine a
        # "pkill qelphone" meant for someone else's phones misses this one.
        self.executable = os.path.join(bench.work, "phone-under-test")
        os.symlink(bench.program("qelphone"), self.executable)

    def start(self):
        self.watch = subprocess.Popen([self.bench.program("bench/bench_window_watch"), "--focus", "Qel Phone", "20"],
                                      stdout=subprocess.PIPE, text=True)
        if self.watch.stdout.readline().strip() != "READY":
            raise RuntimeError("the window watcher did not start")
        self.proc = launch([self.executable], self.env, self.stamp,
                           stdout=self.log, stderr=subprocess.STDOUT)

    def window_shown_at(self):
        words = self.watch.stdout.readline().split()
        self.watch.wait()
        if not words or words[0] != "MAPPED":
            raise RuntimeError("the phone's window was not seen")
        return float(words[1])

    def dial(self, number):
        """A second start of the phone hands the dial over to the running one."""
        subprocess.run([self.executable, f"dial_string=tel:{number}"], env=self.env,
                       stdout=self.log, stderr=subprocess.STDOUT, timeout=20)

    def target(self, answerer):
        """The phone dials numbers: its answerer is registered."""
        return ANSWERER_NUMBER


class Minimal(Client):
    """bench_linphone_minimal with a home of its own."""
    name, port, number = "minimal", 5080, "1004"

    def __init__(self, bench):
        super().__init__(bench)
        home = os.path.join(bench.work, "minimal-home")
        os.makedirs(home, exist_ok=True)
        self.env = dict(os.environ, HOME=home, LC_ALL="C.UTF-8")

    def start(self):
        self.proc = launch([self.bench.program("bench/bench_linphone_minimal"), self.number, "pw" + self.number,
                            "127.0.0.1", str(self.port)], self.env, self.stamp,
                           stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, text=True)

    def dial(self, uri):
        self.command(f"dial {uri}")

    def command(self, line):
        self.proc.stdin.write(line + "\n")
        self.proc.stdin.flush()

    def stop(self):
        self.command("quit")
        self.wait_for_end()


class Baresip(Client):
    """baresip as side-by-side configures it, on its own port."""
    name, port, number, ctrl = "baresip", 5090, "1003", 4450

    def __init__(self, bench):
        super().__init__(bench)
        self.folder = os.path.join(bench.work, "baresip")
        # Its calls go through the registrar, as the other two clients' do.
        baresip_config(self.folder, self.number, self.port, self.ctrl, "manual", outbound="sip:127.0.0.1")

    def start(self):
        self.proc = launch(["baresip", "-f", self.folder], dict(os.environ), self.stamp,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.control = None

    def dial(self, uri):
        if self.control is None:
            self.control = Control(self.ctrl)
        self.control.send("dial", uri)


class Peer:
    """A baresip that calls or answers the clients, driven over ctrl_tcp."""

    def __init__(self, work, name, port, ctrl, answer, regint):
        self.port = port
        folder = os.path.join(work, name)
        baresip_config(folder, ANSWERER_NUMBER, port, ctrl, answer, regint)
        self.proc = subprocess.Popen(["baresip", "-f", folder], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.control = Control(ctrl)

    def stop(self):
        self.proc.terminate()
        self.proc.wait(10)


# ---- The bench --------------------------------------------------------------------

FIGURES = [  # key, label, unit
    ("window", "start → window shown", "ms"),
    ("register_sent", "start → REGISTER sent", "ms"),
    ("registered", "start → registered", "ms"),
    ("idle_rss", "RSS idle, registered", "MB"),
    ("idle_pss", "PSS idle, registered", "MB"),
    ("idle_dirty", "private dirty idle, registered", "MB"),
    ("cpu_idle", "CPU idle, registered", "%"),
    ("invite_180", "INVITE → 180", "ms"),
    ("cpu_call", "CPU in a call", "%"),
    ("call1_rss", "RSS after one call", "MB"),
    ("call1_pss", "PSS after one call", "MB"),
    ("call1_dirty", "private dirty after one call", "MB"),
    ("callN_rss", "RSS after {calls} calls", "MB"),
    ("callN_pss", "PSS after {calls} calls", "MB"),
    ("callN_dirty", "private dirty after {calls} calls", "MB"),
]


class Bench:
    def __init__(self, root, options):
        self.root, self.options = root, options
        self.work = tempfile.mkdtemp(prefix="qel-startup-bench.")
        self.wire = Wire()
        self.clients = [Phone(self), Minimal(self), Baresip(self)]
        self.caller = Peer(self.work, "caller", 5072, 4442, "manual", 0)
        # The phone dials a number, so its answerer is registered; the others
        # dial their answerer's address directly.
        self.answerers = {c.name: Peer(self.work, f"answer-{c.name}", port, ctrl, "auto", regint)
                          for c, port, ctrl, regint in zip(self.clients, (5082, 5084, 5086), (4443, 4444, 4445),
                                                           (600, 0, 0))}
        self.wire.first(registered(5082), 0)

    def program(self, path):
        return os.path.join(self.root, "build", path)

    def snapshot_homes(self):
        """The clients' folders as a first start left them; each run starts from there."""
        for c in self.clients:
            c.start()
            self.wire.first(registered(c.port), c.started_at() - 0.001)
            if isinstance(c, Phone):
                c.window_shown_at()
            time.sleep(1)
            c.stop()
        self.pristine = os.path.join(self.work, "pristine")
        shutil.copytree(os.path.join(self.work, "phone-home"), os.path.join(self.pristine, "phone-home"), symlinks=True)
        shutil.copytree(os.path.join(self.work, "minimal-home"), os.path.join(self.pristine, "minimal-home"), symlinks=True)

    def restore_homes(self):
        for name in ("phone-home", "minimal-home"):
            shutil.rmtree(os.path.join(self.work, name))
            shutil.copytree(os.path.join(self.pristine, name), os.path.join(self.work, name), symlinks=True)

    def start_one(self, c, r):
        since = time.time()
        c.start()
        sent = self.wire.first(sent_by(c.port, "REGISTER"), since)
        done = self.wire.first(registered(c.port), sent.at)
        t0 = c.started_at()
        r["register_sent"] = (sent.at - t0) * 1000
        r["registered"] = (done.at - t0) * 1000
        if isinstance(c, Phone):
            r["window"] = (c.window_shown_at() - t0) * 1000

    def memory(self, c, r, prefix):
        r[prefix + "_rss"], r[prefix + "_pss"], r[prefix + "_dirty"] = memory_mb(c.pid)

    def ring(self, c, r):
        """The caller rings the client; INVITE in → its 180 out, then the caller gives up.
        The phone renews its registration every 15 s by default (unregister, then
        register): a call that falls into that gap gets 404 and is placed again."""
        for _ in range(3):
            since = time.time()
            self.caller.control.send("dial", f"sip:{c.number}@127.0.0.1")
            try:
                invite = self.wire.first(lambda m: m.dport == c.port and m.sport == REGISTRAR
                                         and m.is_request("INVITE"), since, timeout=3)
                break
            except RuntimeError:
                self.caller.control.wait("CALL_CLOSED")
                time.sleep(0.3)
        else:
            raise RuntimeError(f"the caller's INVITE never reached the {c.name}")
        call_id = invite.headers.get("call-id")
        ringing = self.wire.first(lambda m: m.sport == c.port and m.headers.get("call-id") == call_id
                                  and m.first.startswith("SIP/2.0 180 "), invite.at)
        r["invite_180"] = (ringing.at - invite.at) * 1000
        self.caller.control.wait("CALL_RINGING")
        self.caller.control.send("hangup")
        self.caller.control.wait("CALL_CLOSED")
        time.sleep(0.5)

    def place(self, c, target):
        """Dials until the client's INVITE leaves: the phone drops a dial that
        comes while it renews its registration."""
        for _ in range(3):
            since = time.time()
            c.dial(target)
            try:
                return self.wire.first(sent_by(c.port, "INVITE"), since, timeout=4)
            except RuntimeError:
                pass
        raise RuntimeError(f"the {c.name} did not dial")

    def call(self, c, hold, established=None):
        """The client dials its answerer, which hangs up after `hold` seconds."""
        answerer = self.answerers[c.name]
        since = self.place(c, c.target(answerer)).at
        try:
            answerer.control.wait("CALL_ESTABLISHED", 20)
        except RuntimeError:
            raise RuntimeError(f"{c.name}'s call was not answered; on the wire: "
                               + "; ".join(f"{m.sport}→{m.dport} {m.first}" for m in self.wire.messages
                                           if m.at >= since and c.port in (m.sport, m.dport))) from None
        if established is not None:
            established.set()
        time.sleep(hold)
        answerer.control.send("hangup")
        answerer.control.wait("CALL_CLOSED")
        time.sleep(0.5)

    def calls(self, c, count):
        for _ in range(count):
            self.call(c, self.options.hold)

    def run_once(self):
        results = {c.name: {} for c in self.clients}
        self.restore_homes()
        for c in self.clients:
            self.start_one(c, results[c.name])
            time.sleep(1)
        time.sleep(self.options.settle)
        for c in self.clients:
            self.memory(c, results[c.name], "idle")
        for c, pct in zip(self.clients, cpu_percent_together([c.pid for c in self.clients], self.options.idle)):
            results[c.name]["cpu_idle"] = pct
        for c in self.clients:
            self.ring(c, results[c.name])
        # One call each, all at once: the in-call CPU over the same window.
        established = [threading.Event() for _ in self.clients]
        calls = Together(self.call, [(c, self.options.call + 2, e) for c, e in zip(self.clients, established)])
        if all(e.wait(25) for e in established):
            time.sleep(1)
            for c, pct in zip(self.clients, cpu_percent_together([c.pid for c in self.clients], self.options.call)):
                results[c.name]["cpu_call"] = pct
        calls.join()
        time.sleep(self.options.settle)
        for c in self.clients:
            self.memory(c, results[c.name], "call1")
        Together(self.calls, [(c, self.options.calls - 1) for c in self.clients]).join()
        time.sleep(self.options.settle)
        for c in self.clients:
            self.memory(c, results[c.name], "callN")
            c.stop()
        return results

    def stop(self, keep_files):
        for c in self.clients:
            if c.proc is not None and c.proc.poll() is None:
                c.stop()
        for peer in [self.caller] + list(self.answerers.values()):
            peer.stop()
        if keep_files:
            with open(os.path.join(self.work, "wire.log"), "w") as log:
                for m in self.wire.messages:
                    log.write(f"{m.at:.6f} {m.sport}→{m.dport} {m.first} [{m.headers.get('call-id', '')}]\n")
            print(f"the run's files (wire.log, phone.log, homes) are kept in {self.work}", file=sys.stderr)
        else:
            shutil.rmtree(self.work, ignore_errors=True)


def table(runs, options):
    def cell(value, unit):
        return "–" if value is None else f"{value:.{2 if unit == '%' else 1}f} {unit}"

    def ratio(a, b, unit):
        return "–" if a is None or b is None or b == 0 else f"{a / b:.1f}×"
    figures = [(key, label.format(calls=options.calls), unit) for key, label, unit in FIGURES]
    return runs_table(runs, figures, cell, ratio)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("root")
    parser.add_argument("--quick", action="store_true")
    options = parser.parse_args()
    quick = options.quick
    options.runs = 2 if quick else 7
    options.idle = 10 if quick else 60      # idle CPU window, s
    options.call = 4 if quick else 15       # in-call CPU window, s
    options.calls = 5 if quick else 20      # calls before the last memory figures
    options.hold = 0.5 if quick else 1.0    # length of each of those calls, s
    options.settle = 2 if quick else 3      # quiet time before a memory figure, s
    bench = Bench(options.root, options)

    def run_once(n):
        if n == 1:
            bench.snapshot_homes()
        return bench.run_once()
    run_and_report(bench, options.runs, run_once,
                   os.path.join(options.root, "build", "startup-side-by-side.json"),
                   lambda runs: table(runs, options))

if __name__ == "__main__":
    main()
