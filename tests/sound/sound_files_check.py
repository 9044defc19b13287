#!/usr/bin/python3
# Sound written to the file sinks, read back: tavix runs scripts with TAVIX_AUDIO_FILE and
# TAVIX_MIDI_FILE set; the WAV file is read with the wave module and numpy (length, peak,
# pitch), the MIDI file with mido (the messages of each block, in order, at their times). A
# run killed with SIGKILL still leaves files that read. Bad variables give a message, and
# tavix goes on.
# Usage: sound_files_check.py tavix-binary
import os
import signal
import subprocess
import sys
import tempfile
import time
import wave

import mido
import numpy as np

TAVIX = sys.argv[1]
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL:", what)


# A line of two points, values 0 and 1: a probe at x = 1 samples 1.
GRID = b"'t\n2 1 1 1 1 0\ntime 0\n" + bytes([0, 0, 0, 0, 0x3F, 0x80, 0, 0])


def run(script, env_extra, work, wait=True):
    with open(os.path.join(work, "g.dat"), "wb") as f:
        f.write(GRID)
    with open(os.path.join(work, "s.zel"), "w") as f:
        f.write(script)
    env = dict(os.environ, HOME=work, **env_extra)
    p = subprocess.Popen([TAVIX, "-n", "s.zel"], cwd=work, env=env, stdin=subprocess.DEVNULL,
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if not wait:
        return p
    out, err = p.communicate(timeout=60)
    return p.returncode, out.decode(), err.decode()


def pitch(samples, rate):
    spectrum = np.abs(np.fft.rfft(samples * np.hanning(len(samples))))
    return np.argmax(spectrum) * rate / len(samples)


def midi_blocks(path):
    """The messages of the track, with their times in ms, tempo and end left out."""
    mid = mido.MidiFile(path)
    check(mid.type == 0 and mid.ticks_per_beat == 1000, "format 0, 1000 ticks per quarter")
    t, out = 0, []
    for m in mid.tracks[0]:
        t += m.time
        if m.type == "set_tempo":
            check(m.tempo == 1000000 and t == 0, "tempo 1 s per quarter at the start")
        elif not m.is_meta:
            out.append((t, m))
    return out, mid


def files_case():
    work = tempfile.mkdtemp(prefix="tavix_sound_")
    wav, mid = os.path.join(work, "out.wav"), os.path.join(work, "out.mid")
    script = """dfile g.dat
probe 1 0 0 0
sattr -S 0
splay2 0.5
sattr -s 1 -o 1
sattr -s 2 -o 1
sattr -s 3 -o 1
sattr -s 4 -o 1
mplay 0.1
sattr -s 3 -o 0
sattr -s 4 -o 0
mplay 0.1
splay2 0.25
"""
    rc, out, err = run(script, {"TAVIX_AUDIO_FILE": wav, "TAVIX_MIDI_FILE": mid}, work)
    check(rc == 0, "tavix ends normally: %d %s" % (rc, err))
    check("init play : rate = 44100" in err, "the audio file opens at 44100 Hz")
    with wave.open(wav) as w:
        check(w.getnchannels() == 1 and w.getsampwidth() == 2 and w.getframerate() == 44100,
              "16-bit mono 44100 Hz")
        frames = w.getnframes()
        data = np.frombuffer(w.readframes(frames), dtype="<i2").astype(float)
    # 0.5 s then 0.25 s; slots 0..2 sound in the second block (3 and 4 were switched off).
    check(frames == 22050 + 11025, "two blocks of 0.5 and 0.25 s: %d frames" % frames)
    first = data[:22050]
    check(abs(pitch(first, 44100) - 880) < 3, "880 Hz (maxherz) at value 1: %g" % pitch(first, 44100))
    check(first.max() == 4915, "peak 0.15 * 32768 = 4915: %d" % first.max())
    check(abs(data[22050:].max() - 3 * 4915) <= 3, "three voices add up: %d" % data[22050:].max())

    msgs, _ = midi_blocks(mid)
    first_block = [m for t, m in msgs if t == 0]
    second = [m for t, m in msgs if t == 100]
    silence = [m for t, m in msgs if t == 200]
    ch0 = [m for m in first_block if m.channel == 0]
    check([m.type for m in ch0] == ["program_change", "control_change", "program_change",
                                    "control_change", "control_change", "note_on"],
          "first block on voice 0: program, reset, program, volume, pan, note on: %s" % ch0)
    check(ch0[0].program == 5 and ch0[1].control == 121 and ch0[1].value == 1 and
          ch0[2].program == 1, "program 5 and controller 121 before program 1")
    check(ch0[3].control == 7 and ch0[3].value == 127 and ch0[4].control == 10 and
          ch0[4].value == 63, "full volume, middle pan")
    check(ch0[5].note == 82 and ch0[5].velocity == 88, "880 Hz is note 82, velocity 88")
    check(len([m for m in first_block if m.type == "note_on"]) == 5, "five voices in block 1")
    for v in range(3):
        got = [(m.type, getattr(m, "control", getattr(m, "note", None))) for m in second
               if m.channel == v]
        check(got == [("control_change", 7), ("control_change", 10), ("note_off", 82),
                      ("note_on", 82)], "voice %d of block 2: %s" % (v, got))
    for v in (3, 4):
        got = [(m.type, m.note) for m in second if m.channel == v]
        check(got == [("note_off", 82)], "voice %d falls silent: %s" % (v, got))
    check(len([m for m in silence if m.type == "control_change" and m.control == 123]) == 24,
          "leaving MIDI silences every voice")
    check(all(0 <= b <= 127 for _, m in msgs for b in m.bytes()[1:]), "data bytes 0..127")


def killed_case():
    work = tempfile.mkdtemp(prefix="tavix_sound_")
    wav, mid = os.path.join(work, "out.wav"), os.path.join(work, "out.mid")
    script = "dfile g.dat\nsplay2 0.1\nmplay 0.1\nsplay2 0.1\nmplay 0.2\nnap 1000\n"
    p = run(script, {"TAVIX_AUDIO_FILE": wav, "TAVIX_MIDI_FILE": mid}, work, wait=False)
    deadline = time.time() + 30
    while time.time() < deadline:
        done = os.path.exists(mid) and os.path.getsize(mid) > 60
        if done and os.path.exists(wav) and os.path.getsize(wav) >= 44 + 2 * 8820:
            break
        time.sleep(0.05)
    time.sleep(0.2)
    p.send_signal(signal.SIGKILL)
    p.communicate(timeout=30)
    with wave.open(wav) as w:
        check(w.getnframes() == 8820, "killed run: two audio blocks read back: %d" % w.getnframes())
    msgs, m = midi_blocks(mid)
    check(abs(m.length - 0.3) < 0.01, "killed run: the MIDI file lasts its two blocks: %g" % m.length)


def bad_variables_case():
    work = tempfile.mkdtemp(prefix="tavix_sound_")
    cases = [({"TAVIX_AUDIO_FILE": os.path.join(work, "x.mp3")}, "not a .wav or .flac name"),
             ({"TAVIX_AUDIO_FILE": "/nonexistent/dir/x.wav"}, "TAVIX_AUDIO_FILE /nonexistent"),
             ({"TAVIX_MIDI_FILE": "/nonexistent/dir/x.mid"}, "MIopen: /nonexistent/dir/x.mid"),
             ({"TAVIX_SOUND_HOST": "no.such.host.invalid"}, "can't connect server"),
             ({"TAVIX_SOUND_HOST": "127.0.0.1:notaport"}, "can't connect server")]
    for env, message in cases:
        rc, out, err = run("rplay2 0.1\nsplay2 0.1\necho done\n",
                           dict(env, TAVIX_AUDIO_DEVICE="no such device"), work)
        check(rc == 0 and "done" in out, "%s: tavix goes on" % env)
        check(message in err, "%s: message %r in %r" % (env, message, err))


files_case()
killed_case()
bad_variables_case()
print("%d passed, %d failed" % (1 if not failures else 0, 1 if failures else 0))
sys.exit(1 if failures else 0)
