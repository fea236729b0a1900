#pragma once

// Marks a kernel's hot loop to be compiled twice, for the baseline x86-64 and for x86-64-v3
// (AVX2, FMA), with the choice made once at load time. The results agree within float rounding.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_ADDRESS__)
#define TAVRIN_KERNEL_CLONES __attribute__((target_clones("arch=x86-64-v3", "default")))
#else
#define TAVRIN_KERNEL_CLONES
#endif
