#!/usr/bin/python3
# The player process on ALSA's file plugin, and against a private JACK server with a dummy
# driver, which paces it in real time: jack_rec records what it plays. Blocks arrive in small pieces; a mode-1 block
# repeats without gaps until a new one replaces it; control word 0 stops the repetition and a
# block after it plays once; the player ends with status 1 at the end of its input.
# Usage: player_check.py tavix_player
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import wave

import numpy as np

PLAYER = sys.argv[1]
RATE = 44100
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL:", what)


def tone(f, seconds):
    k = np.arange(int(seconds * RATE))
    return (8000 * np.sin(2 * np.pi * f * k / RATE)).astype("<i2")


def pitch(x):
    spectrum = np.abs(np.fft.rfft(x * np.hanning(len(x))))
    return np.argmax(spectrum) * RATE / len(x)


def alsa_case():
    """ALSA's default device made the file plugin over the null device (an .asoundrc in a
    private HOME): a block sent after control word 0 reaches the file once, sample for sample."""
    home = tempfile.mkdtemp(prefix="tavix_alsa_")
    raw = os.path.join(home, "out.raw")
    with open(os.path.join(home, ".asoundrc"), "w") as f:
        f.write('pcm.!default {\n type file\n slave.pcm "null"\n file "%s"\n format "raw"\n}\n'
                % raw)
    r, w = os.pipe()
    env = dict(os.environ, HOME=home, TAVIX_AUDIO_DEVICE="ALSA: default")
    p = subprocess.Popen([PLAYER], env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE, pass_fds=(3,), preexec_fn=lambda: os.dup2(r, 3))
    os.close(r)
    try:
        line = p.stdout.readline().decode()
        check(line == "ok 44100\n", "ALSA: the player reports its device: %r" % line)
        block = tone(441, 0.1)
        os.write(w, struct.pack("=i", 0))
        p.stdin.write(struct.pack("=i", len(block)) + block.tobytes())
        p.stdin.flush()
        time.sleep(0.5)
        p.stdin.close()
        check(p.wait(timeout=10) == 1, "ALSA: status 1 at the end of input")
        check(p.stderr.read() == b"", "ALSA: nothing on the error stream")
        data = np.fromfile(raw, dtype="<i2")
        loud = np.flatnonzero(data)
        check(len(loud) > 0, "ALSA: the block reached the device")
        if len(loud):
            # The tone starts at a zero sample: the first sound is its second sample.
            got = data[loud[0]:loud[0] + len(block) - 1]
            check(np.array_equal(got, block[1:]), "ALSA: the block as sent")
            check(len(loud) < 2 * len(block), "ALSA: played once")
    finally:
        if p.poll() is None:
            p.kill()
            p.wait()
        shutil.rmtree(home, ignore_errors=True)


alsa_case()
if not shutil.which("jackd") or not shutil.which("jack_rec"):
    print("%d passed, %d failed" % (0 if failures else 1, 1 if failures else 0))
    sys.exit(1 if failures else 0)

server = "tavix_test_%d" % os.getpid()
env = dict(os.environ, JACK_DEFAULT_SERVER=server, TAVIX_AUDIO_DEVICE="jack")
work = tempfile.mkdtemp(prefix="tavix_player_")
jackd = subprocess.Popen(["jackd", "--no-realtime", "-n", server, "-d", "dummy", "-r", str(RATE),
                          "-p", "512"], env=env, stdout=subprocess.DEVNULL,
                         stderr=subprocess.DEVNULL)
player = rec = None
try:
    for _ in range(100):
        if subprocess.run(["jack_lsp"], env=env, capture_output=True).returncode == 0:
            break
        time.sleep(0.05)
    ctrl_r, ctrl_w = os.pipe()
    player = subprocess.Popen([PLAYER], env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, pass_fds=(3,),
                              preexec_fn=lambda: os.dup2(ctrl_r, 3))
    os.close(ctrl_r)
    line = player.stdout.readline().decode()
    check(line == "ok 44100\n", "the player reports its device: %r" % line)
    wav = os.path.join(work, "rec.wav")
    rec = subprocess.Popen(["jack_rec", "-f", wav, "-d", "4", "-b", "16", "PortAudio:out_0"],
                           env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(0.3)

    def send(mode, block=None, piece=None):
        os.write(ctrl_w, struct.pack("=i", mode))
        if block is None:
            return
        data = struct.pack("=i", len(block)) + block.tobytes()
        step = piece or len(data)
        for i in range(0, len(data), step):
            player.stdin.write(data[i:i + step])
            player.stdin.flush()

    t0 = time.time()
    send(1, tone(440, 0.1), piece=7)  # in pieces of 7 bytes: records are assembled
    time.sleep(1.0)
    send(1, tone(880, 0.1))           # replaces the 440 Hz block
    time.sleep(1.0)
    send(0)                           # the repetition stops
    time.sleep(0.4)
    send(0, tone(660, 0.2))           # plays once
    rec.wait(timeout=30)
    player.stdin.close()
    check(player.wait(timeout=10) == 1, "the player ends with status 1 at the end of input")

    with wave.open(wav) as w:
        x = np.frombuffer(w.readframes(w.getnframes()), dtype="<i2").astype(float)
    loud = np.flatnonzero(np.abs(x) > 1000)
    check(len(loud) > 0, "something was played")
    if len(loud):
        s = loud[0]
        a = x[s + int(0.1 * RATE): s + int(0.8 * RATE)]
        b = x[s + int(1.15 * RATE): s + int(1.85 * RATE)]
        check(abs(pitch(a) - 440) < 5, "440 Hz repeats: %g" % pitch(a))
        check(abs(pitch(b) - 880) < 5, "880 Hz takes over: %g" % pitch(b))
        # No gap in the repeats: every 5 ms window carries sound.
        win = int(0.005 * RATE)
        body = x[s: s + int(1.9 * RATE)]
        rms = [np.sqrt(np.mean(body[i:i + win] ** 2)) for i in range(0, len(body) - win, win)]
        check(min(rms) > 1000, "repeats follow without a gap: quietest window %g" % min(rms))
        tail = x[s + int(2.3 * RATE):]
        played = np.flatnonzero(np.abs(tail) > 1000)
        check(len(played) > 0, "the block after control word 0 plays")
        if len(played):
            once = tail[played[0]: played[-1] + 1]
            check(0.15 < len(once) / RATE < 0.25, "it plays once: %g s" % (len(once) / RATE))
            check(abs(pitch(once) - 660) < 10, "at 660 Hz: %g" % pitch(once))
finally:
    for p in (rec, player):
        if p and p.poll() is None:
            p.kill()
            p.wait()
    jackd.terminate()
    jackd.wait()
    shutil.rmtree(work, ignore_errors=True)

print("%d passed, %d failed" % (0 if failures else 1, 1 if failures else 0))
sys.exit(1 if failures else 0)
