// sound/snd_out.h -- playing what the probes and the mapping prepared: one block of every
// sounding slot for `sec` seconds, in the play mode of the tables.
//
//   pmode 0  synthesise, the player plays the block once
//   pmode 1  synthesise, the player repeats the newest block until the next one
//   pmode 2  the slot tables to the remote sample player (TCP)
//   pmode 3  MIDI messages to the local MIDI port
//   pmode 4  the slot tables and the voice count to the remote MIDI player (TCP)
//
// Devices: the player program (tavix_player, started once, owning the PortAudio output and fed
// through two pipes) and RtMidi. Two file sinks replace them when their variable is set:
// TAVIX_AUDIO_FILE (WAV or FLAC by extension) takes every synthesised block once, and
// TAVIX_MIDI_FILE (a Standard MIDI File, 1 ms ticks) every MIDI message; their clock is the sum
// of the blocks played, and each file is complete after every block.
#pragma once

#include "core/sound_tables.h"

#include <cstdint>
#include <string>

constexpr int SND_BLOCK_MAX = 100000;                          // samples of a block
constexpr int SND_RATE = 44100;                                // the output rate asked for
constexpr int SND_RECORD_RATE = 44100;                         // rate of the recorded instruments
constexpr int SND_SEGMENT = 22050;                             // samples of one recorded note
constexpr int SND_RECORDING_SAMPLES = SND_NOTES * SND_SEGMENT; // 815850
constexpr int SND_REMOTE_PORT = 5576;

// The block buffer of the main process.
extern short sbuf[SND_BLOCK_MAX];

// ---- synthesis (sound/snd_synth.cpp) --------------------------------------------------------

// Samples of a block of `seconds` at `rate` (single precision product, truncated), at most
// SND_BLOCK_MAX (a longer block is cut, with a message).
int snd_block_length(float seconds, int rate);
// Mixes every sounding voice of t into out (SND_BLOCK_MAX samples, the unused rest cleared):
// 1 sin, 2 box, 3 saw, 4 sin2, 5 noise at herz Hz, 6..14 the recorded instruments, each at
// mvollev * vol, saturated to -32768..32767. Returns the sample count, or -1 when a recording
// is missing (its message written; nothing to play).
int snd_synthesize(const SoundTables &t, float seconds, int rate, short *out);
// The recording of soundtype 6..14 (815850 samples), loaded on first use from
// $TAVIX_HOME/sounds; null after "Can't find ..." when missing or short.
const short *snd_instrument(int soundtype);
float snd_instrument_gain(int soundtype);
// Drops the loaded recordings (tests, after TAVIX_HOME changed).
void snd_forget_instruments();
// The note-table entry nearest to f Hz: the recorded segment that plays it.
int snd_note_segment(int f);

// ---- output (sound/snd_out.cpp) -------------------------------------------------------------

// First-use set-up: TAVIX_HOME check, MIDI port (or MIDI file), the player process (or the
// audio file). Run by do_init.
void init_play();
// Plays one block of the tables in their pmode for `seconds`.
void play_sound(const SoundTables &t, float seconds);
// play_sound of snd for its own block length (sec) in its mode (mouse and key moves).
void snd_play_current();
// Silences every MIDI voice; acts only when pmode is 3.
void stop_play();
// Silences every MIDI voice whatever the mode; unless `always`, only when a note sounds (the
// mode left 3, the program ends).
void snd_midi_silence(bool always = false);
// Closes the player's sample pipe (it ends), silences MIDI and completes the files.
void snd_out_close();
// The output rate in use.
int snd_rate();
extern int AudioUsageOn, MIDIUsageOn;

// ---- MIDI (sound/snd_midi.cpp) --------------------------------------------------------------

// The MIDI note of f Hz: 48 + the count of table notes not above f (131 Hz gives 49, 130 Hz
// 48, 1046 Hz and above 85).
int snd_midi_note(int f);
// One MIDI block: per voice program, controllers, note off of the old note and note on of the
// new one, for the voices that sound now or sounded after the last block. count is the number
// of voices. Messages go through snd_midi_send.
void play_midi(const SoundTables &t, int count);
// The voice state back to its start (tests; a new MIDI port).
void snd_midi_reset();
void makenote(unsigned char msg[3], int status, int channel, int note, int velocity);
void makemessage(unsigned char msg[3], int status, int channel, int data1, int data2);

// ---- devices (sound/snd_device.cpp) ---------------------------------------------------------

// Opens the MIDI output: the file of TAVIX_MIDI_FILE, else an RtMidi port (TAVIX_MIDI_PORT, a
// part of its name; else the first that is not a "Through" port; else a virtual port
// "tavix"). 0 with *why set when none opens.
int snd_midi_open(std::string *why);
// Sends one message of `length` bytes at once (to the port, or into the file at its clock).
void snd_midi_send(const unsigned char *msg, int length);
// A block of `seconds` has been played: the MIDI file's clock moves on and the file is
// completed.
void snd_midi_block_done(float seconds);
void snd_midi_close();

// The audio file of TAVIX_AUDIO_FILE: 1 when it is open for writing (16-bit mono at rate),
// 0 when the variable is unset; -1 after a message (unknown extension, cannot write): the
// device is used instead.
int snd_audio_file_open(int rate);
// Appends n samples and completes the file's header.
int snd_audio_file_write(const short *samples, int n);
void snd_audio_file_close();

// ---- the player process (sound/snd_player.cpp) ----------------------------------------------

// Starts tavix_player (beside the running program) with its pipes and waits for its first
// line: 1 with *rate set on "ok <rate>", 0 with *why set when it failed or could not start.
int snd_player_start(int *rate, std::string *why);
// Sends the control word, then (for a block) the count and samples. Restarts a player that is
// gone. 0 after a message when the player cannot be reached.
int snd_player_send(int mode, const short *samples, int n);
// Closes the sample pipe: the player ends at the end of its input.
void snd_player_stop();
int snd_player_running();

// ---- remote players (sound/snd_remote.cpp) --------------------------------------------------

// One request of kind 2 (sample player) or 4 (MIDI player, with the voice count) on the kept
// connection of that kind: each field big-endian, then a 4-byte reply within 5 s.
void snd_remote_play(const SoundTables &t, int kind, float seconds, int count);
// Reads the 4-byte reply from fd within timeout_ms; 0 when it does not come whole.
int snd_remote_read_reply(int fd, int timeout_ms);
// Encodes the request into out (392 bytes, 396 with the count); returns its length.
int snd_remote_encode(const SoundTables &t, int kind, float seconds, int count, unsigned char *out);
void snd_remote_close();
