// The memory functions the compiler may call for struct copies and zeroing,
// compiled with the program's calling convention, which the compiler's own
// calls follow. Written as string instructions so that the compiler cannot
// turn their loops back into calls of themselves. ES equals DS throughout
// the program.
#include <stddef.h>

extern "C" {

void *memset(void *dest, int value, size_t count) {
  void *d = dest;
  asm volatile("addr32 rep stosb" : "+D"(d), "+c"(count) : "a"(value) : "memory");
  return dest;
}

void *memmove(void *dest, const void *src, size_t count) {
  unsigned char *d = static_cast<unsigned char *>(dest);
  const unsigned char *s = static_cast<const unsigned char *>(src);
  if (d <= s || d >= s + count) {
    asm volatile("addr32 rep movsb" : "+D"(d), "+S"(s), "+c"(count) : : "memory");
    return dest;
  }
  // Overlapping with the destination above: copy from the top down.
  d += count - 1;
  s += count - 1;
  asm volatile("std\n\t"
               "addr32 rep movsb\n\t"
               "cld"
               : "+D"(d), "+S"(s), "+c"(count)
               :
               : "memory");
  return dest;
}

// Areas that do not overlap are copied as memmove copies them upwards.
void *memcpy(void *dest, const void *src, size_t count) { return memmove(dest, src, count); }

int memcmp(const void *a, const void *b, size_t count) {
  const unsigned char *p = static_cast<const unsigned char *>(a);
  const unsigned char *q = static_cast<const unsigned char *>(b);
  for (size_t i = 0; i < count; ++i) {
    if (p[i] != q[i]) {
      return p[i] < q[i] ? -1 : 1;
    }
  }
  return 0;
}

} // extern "C"
