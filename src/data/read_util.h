// data/read_util.h -- pieces the data readers share: whole text lines, big-endian floats in
// chunks, skipping, the size limits of a grid and arrays held until a read has succeeded.
#ifndef DATA_READ_UTIL_H
#define DATA_READ_UTIL_H

#include <cstdio>

// Largest number of values one component array may hold (all stored steps together): indices
// stay within int for every module that walks a grid.
constexpr long MAX_ARRAY_VALUES = 0x7fffffffL;

// Longest text line a reader passes over. A file that goes on without a line end (a device such
// as /dev/zero, or a binary file named by mistake) is refused once this much has gone by.
constexpr long MAX_LINE_BYTES = 1L << 20;

// What read_text_line found.
enum ReadLine { LINE_END = 0, LINE_OK = 1, LINE_TOO_LONG = -1, LINE_INTERRUPTED = -2 };

// Reads one text line into buffer (at most size - 1 characters; the rest of a longer line is
// read in blocks and dropped), without its line end. A NUL byte ends the text: what follows it
// up to the line end is dropped with the line. Returns LINE_OK; LINE_END at the end of the
// stream before any character; LINE_TOO_LONG when the line runs past MAX_LINE_BYTES and
// LINE_INTERRUPTED when sig_intr was raised while passing over it (the stream then stands
// somewhere inside the line).
int read_text_line(FILE *file, char *buffer, int size);

// Reads a whole number at *text (leading white space and a sign allowed, as "%d" reads them)
// and moves *text past it. Returns 1 with *value set; 0 when no number stands there; -1 when
// it lies outside the range of an int.
int read_int(const char **text, int *value);

// How many 4-byte values one read of a reader should ask for: a cache-sized chunk on a local
// stream, a large piece on a remote file, where every read is one request to the server.
long read_piece_values(FILE *file);

// Reads n big-endian 4-byte floats into values, converting them to the machine's order.
// Returns how many were read completely.
long read_be_floats(FILE *file, float *values, long n);

// Passes over bytes of the stream: a relative seek where the stream can seek, else reading and
// discarding (the standard input, pipes). Returns 0 when the stream ended first (only known
// when reading).
int read_skip(FILE *file, long bytes);

// Bytes left between the current position and the end of a seekable stream; -1 when the
// stream cannot tell (the standard input, a pipe).
long read_bytes_left(FILE *file);

// Physical memory of the machine in bytes (a large value when it cannot be found).
long read_memory_limit();

// A large array filled once, front to back, is better served in huge pages: one page fault
// per 2 MB instead of per 4 KB. Advises the whole huge pages inside the block.
void read_advise_huge(void *block, long bytes);

// Float arrays held by a reader until the object takes them over; whatever is still held is
// freed with the holder, so a failed read leaves nothing behind.
class ReadArrays {
public:
  static constexpr int SLOTS = 53; // 50 data slots and three coordinate arrays
  ReadArrays() = default;
  ReadArrays(const ReadArrays &) = delete;
  ReadArrays &operator=(const ReadArrays &) = delete;
  ~ReadArrays() { clear(); }
  // Allocates slot i with n zeroed floats; 0 when the operator let a failed allocation go on.
  int alloc(int i, long n);
  float *operator[](int i) const { return p_[i]; }
  // Hands slot i over to the caller, who owns it from then on.
  float *take(int i)
  {
    float *p = p_[i];
    p_[i] = nullptr;
    return p;
  }
  void clear();

private:
  float *p_[SLOTS] = {};
};

#endif
