/* kiss-floor: the least work any reader of a KISS log has to do, the floor
 * that scripts/measure-scale.sh compares the exporter with. Reads FILE with
 * fread in 256 KiB pieces, counts its FEND bytes (0xC0) and prints the count.
 * Usage: kiss-floor FILE
 *
 * The count is taken over blocks of 64 bytes: a loop with a fixed trip count
 * is one that `cc -O2` (GCC 12) turns into vector compares; a plain byte loop
 * is not, and would take more than twice as long, a floor that flatters. */
#include <stdio.h>

enum { kPiece = 256 * 1024, kBlock = 64 };

int main(int argc, char** argv) {
  static unsigned char piece[kPiece];
  if (argc != 2) {
    fprintf(stderr, "usage: kiss-floor FILE\n");
    return 2;
  }
  FILE* file = fopen(argv[1], "rb");
  if (file == NULL) {
    perror(argv[1]);
    return 1;
  }
  /* The pieces go straight into `piece`, as the exporter reads its logs. */
  setvbuf(file, NULL, _IONBF, 0);
  unsigned long long fends = 0;
  size_t count;
  while ((count = fread(piece, 1, sizeof piece, file)) > 0) {
    size_t i = 0;
    for (; i + kBlock <= count; i += kBlock) {
      unsigned inBlock = 0;
      for (int j = 0; j < kBlock; ++j) {
        inBlock += piece[i + j] == 0xC0;
      }
      fends += inBlock;
    }
    for (; i < count; ++i) {
      fends += piece[i] == 0xC0;
    }
  }
  if (ferror(file)) {
    perror(argv[1]);
    return 1;
  }
  fclose(file);
  printf("%llu\n", fends);
  return 0;
}
