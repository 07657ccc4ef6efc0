// Hot loops are built twice on x86-64, for AVX2 and for the baseline, and the
// loader picks the one the processor runs; other targets (WebAssembly) build
// them once, as do systems whose loader has no indirect functions (ifunc is
// ELF's). An attribute cannot come from a function, hence the macro.
#pragma once

#if defined(__x86_64__) && defined(__ELF__)
#define PC_AVX2_CLONES [[gnu::target_clones("avx2", "default")]]
#else
#define PC_AVX2_CLONES
#endif
