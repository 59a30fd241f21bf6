"""How long another thread waits for the GIL while vorn renders a fresh str of 20 MB (one that CPython has
not yet encoded as UTF-8), and the same text as bytes: a thread that sleeps 1 ms at a time records the longest
gap between its wakings during the render.

    python gil_wait.py FILE      (the UTF-8 corpus, unpacked)
"""
import threading, time, sys, vorn
text = open(sys.argv[1], encoding="utf-8").read()[:20_000_000]
def measure(s):
    stop = False; ticks = []
    def ticker():
        while not stop:
            time.sleep(0.001); ticks.append(time.perf_counter())
    t = threading.Thread(target=ticker); t.start(); time.sleep(0.05)
    t0 = time.perf_counter(); vorn.render_html(s); t1 = time.perf_counter()
    time.sleep(0.01); stop = True; t.join()
    inside = [b - a for a, b in zip(ticks, ticks[1:]) if b > t0 and a < t1]
    return (t1 - t0) * 1000, max(inside) * 1000
for kind in ("str", "bytes"):
    for i in range(3):
        s = (text + " ")[:-1] if kind == "str" else text.encode()
        took, stall = measure(s)
        print(f"{kind}: render {took:.0f} ms, the other thread's longest wait during it {stall:.1f} ms")
