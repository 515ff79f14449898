"""SIP intake of our component (see intake-rate): datagrams handled per second
idle and in a call, for requests answered without the engine (OPTIONS) and
requests the engine parses (out-of-dialog INFO), and the idle CPU."""
import os, socket, sys, time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.argv = [sys.argv[0], sys.argv[1], "1"]
import side_by_side as sbs  # noqa: E402  (reuses its agent and peer helpers)

PHONE = ("127.0.0.1", 5070)
PORTS, COUNT = 16, 2000


def request(method, port, tag):
    return (f"{method} sip:1001@127.0.0.1:5070 SIP/2.0\r\n"
            f"Via: SIP/2.0/UDP 127.0.0.1:{port};rport;branch=z9hG4bK{tag}\r\n"
            f"From: <sip:bench@127.0.0.1>;tag={tag}\r\nTo: <sip:1001@127.0.0.1>\r\n"
            f"Call-ID: {tag}@bench\r\nCSeq: 1 {method}\r\nMax-Forwards: 70\r\n"
            f"Content-Length: 0\r\n\r\n").encode()


def rate(method):
    """COUNT requests sent as fast as they go from PORTS ports; answered / time."""
    socks = []
    for _ in range(PORTS):
        s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 1 << 22)
        s.bind(("127.0.0.1", 0))
        s.setblocking(False)
        socks.append(s)
    seen, last = set(), None
    start = time.monotonic()

    def collect():
        nonlocal last
        for s in socks:
            while True:
                try:
                    data = s.recv(65536)
                except BlockingIOError:
                    break
                if data.startswith(b"SIP/2.0 1"):
                    continue
                cid = data.split(b"Call-ID: ", 1)[-1].split(b"\r\n", 1)[0]
                if cid not in seen:
                    seen.add(cid)
                    last = time.monotonic()

    for i in range(COUNT):
        s = socks[i % PORTS]
        s.sendto(request(method, s.getsockname()[1], f"{method[0].lower()}{time.monotonic_ns()}x{i}"), PHONE)
        if i % 50 == 0:
            collect()
            time.sleep(0.001)  # keeps the offered rate near 2,000..5,000 a second
    end = time.monotonic() + 10
    while len(seen) < COUNT and time.monotonic() < end:
        collect()
        time.sleep(0.002)
    for s in socks:
        s.close()
    took = (last or time.monotonic()) - start
    return len(seen), len(seen) / took if took > 0 else 0.0


def main():
    peer_dir = os.path.join(os.environ.get("QEL_SIP_RUN_DIR", "/tmp"), "intake-peer")
    sbs.baresip_config(peer_dir, "1003", 5082, 4443, "auto")
    peer = sbs.subprocess.Popen(["baresip", "-f", peer_dir], stdout=sbs.subprocess.DEVNULL,
                                stderr=sbs.subprocess.DEVNULL)
    time.sleep(1.5)
    agent = sbs.Agent(os.path.join(sys.argv[1], "build", "bench", "bench_sip_agent"))
    agent.wait("REGISTERED")
    time.sleep(sbs.SETTLE)
    results = {"cpu_idle_pct_10s": round(sbs.cpu_percent(agent.proc.pid, 10), 3)}
    for phase in ("idle", "call"):
        if phase == "call":
            agent.send("dial sip:1003@127.0.0.1")
            agent.wait("CONNECTED")
            time.sleep(1)
        for method in ("OPTIONS", "INFO"):
            answered, per_second = rate(method)
            results[f"{phase}_{method}"] = f"{answered}/{COUNT} answered, {per_second:.0f} per second"
        results[f"rss_{phase}_mb"] = round(sbs.rss_mb(agent.proc.pid), 1)
    agent.send("hangup")
    agent.stop()
    peer.terminate()
    for key, value in results.items():
        print(f"{key:24} {value}")


main()
