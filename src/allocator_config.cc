// jemalloc's settings, read when it starts (the program is linked with it
// only when QUILLO_JEMALLOC is on). Huge pages cut the page faults of a
// large conversion several-fold; the kernel falls back to small pages where
// it has none to give.
extern "C" {
// NOLINTNEXTLINE: the name and type are jemalloc's.
const char* malloc_conf = "thp:always,metadata_thp:auto";
}
