// A library opened at run time with one thread-local block of 24 bytes: the
// C library allocates such a block from the heap at its first use.
extern "C" __attribute__((visibility("default"))) void* velmara_tls_block() {
  static thread_local char block[24];
  return block;
}
