"""What secure calls cost our component (see secure-side-by-side): start to
registered over TLS against UDP through the same Kamailio, and the CPU of a
call with SRTP against the same call with plain RTP."""
import json, os, shutil, socket, statistics, subprocess, sys, tempfile, time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from side_by_side import SETTLE, Agent, Control, baresip_config, cpu_percent  # noqa: E402
from benchkit import load_average  # noqa: E402

PROXY = "pbx.test"
TLS_PORT = 5061
# The answering peers, both on Kamailio's UDP port: user, SIP port, control
# port, baresip's media encryption.
PLAIN_PEER = ("1003", 5082, 4443, None)
SRTP_PEER = ("1004", 5092, 4444, "srtp")


def udp_ports(pid):
    """The local ports of the UDP sockets process pid holds."""
    inodes = set()
    for fd in os.listdir(f"/proc/{pid}/fd"):
        try:
            target = os.readlink(f"/proc/{pid}/fd/{fd}")
        except OSError:
            continue
        if target.startswith("socket:["):
            inodes.add(target[8:-1])
    ports = set()
    for line in open("/proc/net/udp").readlines()[1:]:
        fields = line.split()
        if fields[9] in inodes:
            ports.add(int(fields[1].split(":")[1], 16))
    return ports


def rtp_datagram_bytes(pid, seconds=3.0):
    """The median UDP payload of the PCMU RTP datagrams (version 2, payload
    type 0; SRTP leaves that header clear) process pid sends on loopback over
    seconds, seen by a packet socket: 172 bytes in RTP, 10 more with SRTP's
    authentication tag. On the test rig the component's RTP leaves in bursts
    of about 100 datagrams every 2 s (the peer's comes evenly): hence
    seconds longer than that."""
    ports = udp_ports(pid)
    sniffer = socket.socket(socket.AF_PACKET, socket.SOCK_DGRAM, socket.htons(0x0800))
    sniffer.bind(("lo", 0))
    sniffer.settimeout(0.1)
    sizes, end = [], time.monotonic() + seconds
    with sniffer:
        while time.monotonic() < end:
            try:
                packet = sniffer.recv(65536)
            except socket.timeout:
                continue
            header = (packet[0] & 15) * 4
            port = int.from_bytes(packet[header:header + 2], "big")
            rtp = packet[header + 8:header + 10]
            if packet[9] == 17 and port in ports and len(rtp) == 2 and rtp[0] >> 6 == 2 and rtp[1] & 0x7F == 0:
                sizes.append(int.from_bytes(packet[header + 4:header + 6], "big") - 8)
    if not sizes:
        raise RuntimeError(f"no RTP sent from the agent's UDP ports {sorted(ports)}")
    return statistics.median(sizes)


def openssl(*arguments):
    subprocess.run(["openssl", *arguments], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def make_certificates(folder):
    """A throw-away CA and the registrar's certificate, signed by it, for its
    name and address. Returns (CA file, key file, certificate file)."""
    ca_key, ca, key, request, cert, names = (os.path.join(folder, name) for name in (
        "ca.key", "ca.pem", "server.key", "server.csr", "server.pem", "san.ext"))
    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", ca_key, "-out", ca, "-days", "2",
            "-subj", "/CN=Qel Phone benchmark CA")
    openssl("req", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", request, "-subj", f"/CN={PROXY}")
    with open(names, "w") as out:
        out.write(f"subjectAltName=DNS:{PROXY},IP:127.0.0.1\n")
    openssl("x509", "-req", "-in", request, "-CA", ca, "-CAkey", ca_key, "-CAcreateserial", "-out", cert,
            "-days", "2", "-extfile", names)
    return ca, key, cert


def derive(text, anchor, before="", after=""):
    if anchor not in text:
        raise RuntimeError(f"the test registrar's configuration has no line {anchor!r}")
    return text.replace(anchor, before + anchor + after, 1)


def start_tls_kamailio(root, run, folder, key, cert, ca):
    """Replaces the rig's Kamailio by one with the same routing and users that
    also listens for TLS on TLS_PORT. It writes the rig's pid file, so the
    rig stops it as its own."""
    tls_cfg = os.path.join(folder, "tls.cfg")
    with open(tls_cfg, "w") as out:
        out.write(f"""[server:default]
method = TLSv1.2+
verify_certificate = no
require_certificate = no
private_key = {key}
certificate = {cert}
ca_list = {ca}

[client:default]
method = TLSv1.2+
verify_certificate = no
require_certificate = no
""")
    text = open(os.path.join(root, "tests", "sip", "kamailio", "kamailio.cfg")).read()
    text = text.replace("QEL_DB_DIR", os.path.join(run, "db"))
    text = derive(text, "listen=udp:127.0.0.1:5060\n", after=f"enable_tls=yes\nlisten=tls:127.0.0.1:{TLS_PORT}\n")
    text = derive(text, 'loadmodule "tm.so"\n', before=f'loadmodule "tls.so"\nmodparam("tls", "config", "{tls_cfg}")\n')
    config = os.path.join(folder, "kamailio.cfg")
    with open(config, "w") as out:
        out.write(text)
    pid_file = os.path.join(run, "kamailio.pid")
    old = int(open(pid_file).read())
    os.kill(old, 15)
    for _ in range(100):
        try:
            os.kill(old, 0)
        except ProcessLookupError:
            break
        time.sleep(0.05)
    else:
        raise RuntimeError("the rig's Kamailio did not stop")
    with open(os.path.join(run, "kamailio-tls.log"), "w") as log:
        subprocess.run(["kamailio", "-f", config, "-P", pid_file, "-w", run, "-E"], check=True,
                       stdout=log, stderr=subprocess.STDOUT)
    for _ in range(100):
        probe = subprocess.run(["openssl", "s_client", "-connect", f"127.0.0.1:{TLS_PORT}", "-CAfile", ca,
                                "-verify_return_error", "-verify_hostname", PROXY],
                               stdin=subprocess.DEVNULL, capture_output=True)
        if probe.returncode == 0:
            return
        time.sleep(0.05)
    raise RuntimeError("Kamailio's TLS listener did not come up")


def run_agent(program, options, callee=None, window=0, media_word=None):
    """One agent process: start to registered; with a callee, a call to it
    (INVITE to connected, the encryption the component reported, CPU over
    window seconds after SETTLE, and the size of its RTP datagrams, which
    must be sent before and after that window)."""
    agent = Agent(program, options)
    r = {}
    try:
        r["start_to_registered_ms"] = (agent.wait("REGISTERED") - agent.t0) * 1000
        if callee:
            time.sleep(1)
            t = time.monotonic()
            agent.send(f"dial sip:{callee}@127.0.0.1")
            r["invite_to_connected_ms"] = (agent.wait("CONNECTED") - t) * 1000
            agent.wait(media_word)  # a call that is not what it should be fails the run
            time.sleep(SETTLE)
            r["rtp_datagram_bytes"] = rtp_datagram_bytes(agent.proc.pid)
            r["cpu_call_pct"] = cpu_percent(agent.proc.pid, window)
            rtp_datagram_bytes(agent.proc.pid)  # and still running at the end
            agent.send("hangup")
    finally:
        if agent.proc.poll() is None:
            agent.stop()
    return r


FIGURES = [  # label, key, the plain side (name, variant), the secure side
    ("start → registered (ms)", "start_to_registered_ms", ("UDP", "udp"), ("TLS", "tls")),
    ("INVITE → connected (ms)", "invite_to_connected_ms", ("RTP", "tls_plain"), ("SRTP", "tls_srtp")),
    ("RTP datagram sent (bytes)", "rtp_datagram_bytes", ("RTP", "tls_plain"), ("SRTP", "tls_srtp")),
    ("CPU in a call (% of a core)", "cpu_call_pct", ("RTP", "tls_plain"), ("SRTP", "tls_srtp")),
]


def main():
    root = sys.argv[1]
    quick = "--quick" in sys.argv[2:]
    counts = [a for a in sys.argv[2:] if a != "--quick"]
    reps = int(counts[0]) if counts else 3
    window = 20 if quick else 30
    program = os.path.join(root, "build", "bench", "bench_sip_agent")
    run = os.environ["QEL_SIP_RUN_DIR"]
    work = tempfile.mkdtemp()
    peers, runs = [], []
    print(f"load average at start: {load_average()}", flush=True)
    try:
        ca, key, cert = make_certificates(work)
        start_tls_kamailio(root, run, work, key, cert, ca)
        for user, port, ctrl, mediaenc in (PLAIN_PEER, SRTP_PEER):
            folder = os.path.join(work, user)
            baresip_config(folder, user, port, ctrl, "auto", mediaenc=mediaenc)
            peers.append(subprocess.Popen(["baresip", "-f", folder], stdout=subprocess.DEVNULL,
                                          stderr=subprocess.DEVNULL))
            Control(ctrl)  # up and listening; registration follows within milliseconds
        time.sleep(2)
        udp = ["--proxy", PROXY, "--transport", "udp"]
        tls = ["--proxy", PROXY, "--transport", "tls", "--ca", ca]
        for i in range(reps):
            # Registration alone over each transport, then the two calls over
            # TLS, alike but for the voice's encryption.
            runs.append({
                "udp": run_agent(program, udp + ["--media", "none"]),
                "tls": run_agent(program, tls + ["--media", "none"]),
                "tls_plain": run_agent(program, tls + ["--media", "none"], PLAIN_PEER[0], window, "PLAIN"),
                "tls_srtp": run_agent(program, tls + ["--media", "srtp"], SRTP_PEER[0], window, "ENCRYPTED"),
            })
            print(f"run {i + 1}/{reps} done, load average {load_average()}", flush=True)
    finally:
        for p in peers:
            p.terminate()
            p.wait(10)
        shutil.rmtree(work, ignore_errors=True)
    medians = {variant: {key: statistics.median(r[variant][key] for r in runs) for key in runs[0][variant]}
               for variant in runs[0]}
    print()
    print(f"| Figure (median of {reps}, calls of {window} s) | plain | secure | secure / plain |")
    print("|---|---|---|---|")
    ratios = {}
    for label, key, (plain_name, pv), (secure_name, sv) in FIGURES:
        a, b = medians[pv][key], medians[sv][key]
        ratios[f"{key} {sv}/{pv}"] = b / a if a else None
        print(f"| {label} | {a:.2f} ({plain_name}) | {b:.2f} ({secure_name}) | "
              f"{b / a if a else float('nan'):.2f} |")
    print("\nCalls go over TLS to a baresip on UDP that answers at once (PCMU, 440 Hz tone both ways).")
    out_path = os.path.join(root, "build", "secure-side-by-side.json")
    with open(out_path, "w") as out:
        json.dump({"repetitions": reps, "call_window_s": window, "runs": runs, "medians": medians,
                   "ratios": ratios}, out, indent=1)
    print(f"figures: {out_path}")
    print(f"load average at end: {load_average()} ({os.cpu_count()} cores)")


if __name__ == "__main__":
    main()
