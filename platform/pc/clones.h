// For an effect built with the kit: PC_AVX2_CLONES before a hot loop has the
// compiler build it for AVX2 and for the baseline, and the loader pick the
// one the processor runs, where the loader has indirect functions (ifunc is
// ELF's; elsewhere the baseline alone). The programs' own loops go by the
// tables of isa.h instead (cmake/isa.cmake), which MODE13_ISA caps and the
// tests check one by one; nothing here uses this. An attribute cannot come
// from a function, hence the macro.
#pragma once

#if defined(__x86_64__) && defined(__ELF__)
#define PC_AVX2_CLONES [[gnu::target_clones("avx2", "default")]]
#else
#define PC_AVX2_CLONES
#endif
