// The memory functions the compiler may call for struct copies and zeroing.
// Written as string instructions so that the compiler cannot turn their loops
// back into calls of themselves. ES equals DS throughout the program.
#include <stddef.h>

extern "C" {

void *memset(void *dest, int value, size_t count) {
  void *d = dest;
  asm volatile("addr32 rep stosb" : "+D"(d), "+c"(count) : "a"(value) : "memory");
  return dest;
}

void *memcpy(void *dest, const void *src, size_t count) {
  void *d = dest;
  asm volatile("addr32 rep movsb" : "+D"(d), "+S"(src), "+c"(count) : : "memory");
  return dest;
}

void *memmove(void *dest, const void *src, size_t count) {
  unsigned char *d = static_cast<unsigned char *>(dest);
  const unsigned char *s = static_cast<const unsigned char *>(src);
  if (d <= s || d >= s + count) {
    return memcpy(dest, src, count);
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
